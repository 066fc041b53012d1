#include "store/member_index.h"

#include <algorithm>

#include "sdswire/compact_json.h"

namespace dvksvc {
namespace {

bool IsScalar(const Json::Value& value) { return !value.isArray() && !value.isObject(); }

void AddEntries(const Json::Value& object, const std::string& prefix, bool at_top,
                std::vector<IndexEntry>& entries) {
  for (Json::Value::const_iterator it = object.begin(); it != object.end(); ++it) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    const std::string name(begin, end);
    if (name.find('.') != std::string::npos) continue;  // no path can name it
    std::string path = at_top ? name : prefix + "." + name;
    if (path.size() > kMaxIndexedPathBytes) continue;
    const Json::Value& value = *it;
    if (value.isObject()) {
      AddEntries(value, path, false, entries);
    } else if (IsScalar(value)) {
      std::string text = sdswire::ToCompactJson(value);
      if (text.size() <= kMaxIndexedValueBytes)
        entries.push_back({std::move(path), std::move(text)});
    }
  }
}

}  // namespace

bool IsIndexable(const std::string& path, const Json::Value& value) {
  if (path.size() > kMaxIndexedPathBytes || !IsScalar(value)) return false;
  return sdswire::ToCompactJson(value).size() <= kMaxIndexedValueBytes;
}

std::vector<IndexEntry> IndexEntriesOf(const Json::Value& document) {
  std::vector<IndexEntry> entries;
  if (document.isObject()) AddEntries(document, std::string(), true, entries);
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace dvksvc
