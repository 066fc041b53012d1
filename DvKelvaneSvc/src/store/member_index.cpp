/*
 * Works out an item's index entries, either from its parsed document or straight from its stored
 * text. Both ways must agree to the byte, because entries inserted from the text are later deleted
 * by values computed from a parse. The text way declines what it cannot handle, and the caller
 * then parses.
 */
#include "store/member_index.h"

#include <algorithm>
#include <utility>

#include "sdswire/compact_scan.h"
#include "store/member_path.h"
#include "store/stored_json.h"

namespace dvksvc {
namespace {

bool IsScalar(const Json::Value& value) { return !value.isArray() && !value.isObject(); }

}  // namespace

bool IsIndexable(const std::string& path, const Json::Value& value) {
  if (path.size() > kMaxIndexedPathBytes || !IsScalar(value)) return false;
  // The limit counts the JSON text, quotes included: a string of 254 plain ASCII letters takes 256
  // bytes and fits, one of 255 does not.
  return ToStoredJson(value).size() <= kMaxIndexedValueBytes;
}

void AddIndexEntry(const Json::Value& document, const std::string& path,
                   std::vector<IndexEntry>& entries) {
  if (path.size() > kMaxIndexedPathBytes) return;
  const Json::Value* found = FindAtPath(document, SplitPath(path));
  if (found == nullptr) return;
  // Empty here means not held, and an overlong scalar joins arrays and objects below, so a member
  // that is found always yields one entry.
  std::string text = IsScalar(*found) ? ToStoredJson(*found) : std::string();
  if (text.empty() || text.size() > kMaxIndexedValueBytes) text = kUnheldValue;
  entries.push_back({path, std::move(text)});
}

std::vector<IndexEntry> IndexEntriesOf(const Json::Value& document,
                                       const std::vector<std::string>& paths) {
  std::vector<IndexEntry> entries;
  for (const std::string& path : paths) AddIndexEntry(document, path, entries);
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool IndexEntriesOfWritten(std::string_view stored, const std::vector<std::string>& paths,
                           std::vector<IndexEntry>& entries) {
  if (paths.size() > sdswire::kMaxScannedNames) return false;
  std::string_view names[sdswire::kMaxScannedNames];
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].find('.') != std::string::npos) return false;
    names[i] = paths[i];
  }
  std::string_view texts[sdswire::kMaxScannedNames];
  if (!sdswire::ScanMemberTexts(stored, names, paths.size(), texts)) return false;
  std::vector<IndexEntry> found;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string_view text = texts[i];
    // An empty text means that the object has no such member: no entry, just as AddIndexEntry adds
    // none when FindAtPath finds nothing.
    if (text.empty() || paths[i].size() > kMaxIndexedPathBytes) continue;
    // A member's written text is its stored text: the scan takes no zero byte, the only
    // byte that the two forms write otherwise.
    const bool held =
        text.front() != '[' && text.front() != '{' && text.size() <= kMaxIndexedValueBytes;
    found.push_back({paths[i], held ? std::string(text) : std::string(kUnheldValue)});
  }
  std::sort(found.begin(), found.end());
  entries = std::move(found);
  return true;
}

}  // namespace dvksvc
