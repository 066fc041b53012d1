/*
 * Finds the known names closest to a mistyped word and words them as a question. DidYouMean scores
 * each candidate with EditDistance, which fills a table row by row, and keeps all names that share
 * the smallest distance.
 */
#include "name_suggestion.h"

#include <algorithm>

namespace dvkelvane {

std::size_t EditDistance(const std::string& a, const std::string& b) {
  // Rows i-2, i-1 and i of the table of distances between the prefixes.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  // From an empty prefix, j letters take j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t changed = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, changed});
      // Two swapped neighbours cost one edit on top of the prefixes before them: for "tpye" and
      // "type" at i = j = 3, before[1] is 0, giving 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // Rotates the rows without copying; the finished row ends up in previous.
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

namespace {

// Options are compared without their dashes: "-x" is not one edit from "-h".
std::string Letters(const std::string& name) { return name.substr(name.find_first_not_of('-')); }

}  // namespace

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  constexpr std::size_t kMostEdits = 2;
  // Letters would throw for a name made of dashes alone.
  if (word.find_first_not_of('-') == std::string::npos) return "";
  const std::string letters = Letters(word);
  std::size_t nearest = kMostEdits + 1;
  std::vector<std::string> names;
  for (const std::string& candidate : candidates) {
    if (candidate.find_first_not_of('-') == std::string::npos) continue;
    const std::size_t distance = EditDistance(letters, Letters(candidate));
    if (distance >= letters.size() || distance > nearest) continue;
    if (distance < nearest) names.clear();
    nearest = distance;
    // Options of several levels may share a name, such as "--help"; it is offered once.
    if (std::find(names.begin(), names.end(), candidate) == names.end()) names.push_back(candidate);
  }
  if (names.empty()) return "";
  std::string text = " (did you mean ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += "'" + names[i] + "'";
  }
  return text + "?)";
}

}  // namespace dvkelvane
