// "Did you mean": the known names nearest to a mistyped one, for usage errors.
#ifndef DVKELVANE_NAME_SUGGESTION_H
#define DVKELVANE_NAME_SUGGESTION_H

#include <cstddef>
#include <string>
#include <vector>

namespace dvkelvane {

// The edits that turn a into b: a letter put in, left out, changed, or two neighbours
// swapped ("tpye" is one from "type").
std::size_t EditDistance(const std::string& a, const std::string& b);

// " (did you mean 'assets'?)" naming the candidates nearest to word, or "" when none is
// near: at most two edits away, and fewer than word has letters, so that a short word is
// not matched to anything at all. Leading dashes are not letters: "--tpye" is near
// "--type".
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace dvkelvane

#endif  // DVKELVANE_NAME_SUGGESTION_H
