// The member-value index: for the indexed member paths of a collection, the (path, value)
// pairs of each item's short scalar members there, so that a query on member values finds
// its items without reading the others. Which paths are indexed is the store's choice
// (IndexCatalog); this file says what an entry is.
#ifndef DVKELVANESVC_STORE_MEMBER_INDEX_H
#define DVKELVANESVC_STORE_MEMBER_INDEX_H

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>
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

// The entry value of an item whose value at the path is one that the index does not hold
// (an array, an object, a long text): no compact JSON text is empty. Such entries let the
// index count what each item holds at a path; conditions never look them up.
constexpr char kUnheldValue[] = "";

// The entry of document at path, if any, appended to entries: for the member that path
// names (walking objects only), its compact text when it is a scalar that IsIndexable
// accepts, else kUnheldValue. None when path is longer than the index takes.
void AddIndexEntry(const Json::Value& document, const std::string& path,
                   std::vector<IndexEntry>& entries);

// The entries of document at each of paths, sorted.
std::vector<IndexEntry> IndexEntriesOf(const Json::Value& document,
                                       const std::vector<std::string>& paths);

// The entries that IndexEntriesOf gives for the document that stored is, read from the text
// without building the document, into entries: when stored is an object written compact
// (sdswire/compact_scan.h) and each of paths, eight at most, names a member of the object
// itself. False, with entries untouched, for any other text or paths.
bool IndexEntriesOfWritten(std::string_view stored, const std::vector<std::string>& paths,
                           std::vector<IndexEntry>& entries);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_MEMBER_INDEX_H
