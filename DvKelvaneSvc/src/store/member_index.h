// The member-value index: for every item, the (path, value) pairs of its short scalar
// members, so that a query on member values finds its items without reading the others.
#ifndef DVKELVANESVC_STORE_MEMBER_INDEX_H
#define DVKELVANESVC_STORE_MEMBER_INDEX_H

#include <json/value.h>

#include <cstddef>
#include <string>
#include <vector>

namespace dvksvc {

// Longer values and paths stay out of the index; conditions on them are checked on the
// documents instead.
constexpr std::size_t kMaxIndexedValueBytes = 256;
constexpr std::size_t kMaxIndexedPathBytes = 512;

struct IndexEntry {
  std::string path;   // member names joined by "."
  std::string value;  // the compact JSON text of the member's value
  bool operator<(const IndexEntry& other) const {
    return path != other.path ? path < other.path : value < other.value;
  }
  bool operator==(const IndexEntry& other) const {
    return path == other.path && value == other.value;
  }
};

// True when the index holds every item whose member at path has the compact text of value:
// value is a scalar (null, boolean, number, string) and both texts are short enough.
bool IsIndexable(const std::string& path, const Json::Value& value);

// The entries of document, sorted: one per scalar member reached through objects alone
// (arrays are not entered) whose name holds no "." and which IsIndexable accepts.
std::vector<IndexEntry> IndexEntriesOf(const Json::Value& document);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_MEMBER_INDEX_H
