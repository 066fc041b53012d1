// Which member paths of a collection are indexed. A path is indexed when a query first
// names it: BuildIndex fills its entries inside a write and lists it in the store's table
// indexed_paths; from then on every write of the collection keeps its entries. Paths are
// never dropped while the service runs.
#ifndef DVKELVANESVC_STORE_INDEX_CATALOG_H
#define DVKELVANESVC_STORE_INDEX_CATALOG_H

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sqlite/sqlite_db.h"

namespace dvksvc {

// Past this many indexed paths a collection indexes no more: further queries are answered
// from the documents, so that odd queries cannot make every write of a collection dearer
// without end.
constexpr std::size_t kMaxIndexedPathsPerCollection = 32;

// The readers' view: the paths whose index has committed. Safe to use from many threads.
class IndexCatalog {
 public:
  // Replaces the view with the list in db.
  void Load(Connection& db);
  bool Has(const std::string& collection, const std::string& path) const;
  // True when the collection may get another index.
  bool HasRoom(const std::string& collection) const;
  // Records a path whose index has committed.
  void Add(const std::string& collection, const std::string& path);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<std::string>> paths_;
};

// The writers' view, read inside the write's transaction so that it always agrees with the
// entries there: the indexed paths of collection.
std::vector<std::string> IndexedPaths(Connection& db, const std::string& collection);

// Inside a write transaction: indexes path in collection (entries for every item, and the
// listing) unless it is indexed already. Throws SqliteError.
void BuildIndex(Connection& db, const std::string& collection, const std::string& path);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_INDEX_CATALOG_H
