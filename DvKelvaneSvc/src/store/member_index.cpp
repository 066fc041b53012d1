#include "store/member_index.h"

#include <algorithm>

#include "store/member_path.h"
#include "store/stored_json.h"

namespace dvksvc {
namespace {

bool IsScalar(const Json::Value& value) { return !value.isArray() && !value.isObject(); }

}  // namespace

bool IsIndexable(const std::string& path, const Json::Value& value) {
  if (path.size() > kMaxIndexedPathBytes || !IsScalar(value)) return false;
  return ToStoredJson(value).size() <= kMaxIndexedValueBytes;
}

void AddIndexEntry(const Json::Value& document, const std::string& path,
                   std::vector<IndexEntry>& entries) {
  if (path.size() > kMaxIndexedPathBytes) return;
  const Json::Value* found = FindAtPath(document, SplitPath(path));
  if (found == nullptr) return;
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

}  // namespace dvksvc
