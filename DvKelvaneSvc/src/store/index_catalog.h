// Which member paths of a collection are indexed, and how their indexes are built and
// dropped without holding writers for long. A path is listed in the store's table
// indexed_paths in one of three states:
//   building  writes keep its entries for every item they change; each build step fills the
//             entries of the items after the step before, in key order, and moves on
//   ready     every item has its entries: queries read them
//   dropping  writes no longer keep it; each drop step deletes some of its entries, the
//             last one the listing
// A query does not list a path the first time it names it, nor in a collection that holds
// nothing; each step holds the writer for about kIndexStepBudget of work. A collection at
// its cap drops the index that queries used least recently, when none used it for a while,
// to index a path that queries name now.
#ifndef DVKELVANESVC_STORE_INDEX_CATALOG_H
#define DVKELVANESVC_STORE_INDEX_CATALOG_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sqlite/sqlite_db.h"

namespace dvksvc {

// Past this many listed paths (building or ready) a collection indexes no more: further
// queries are answered from the documents, so that odd queries cannot make every write of a
// collection dearer without end.
constexpr std::size_t kMaxIndexedPathsPerCollection = 32;

// The work that one step of a build or a drop does while it holds the writer; the commit
// of that work comes on top.
constexpr std::chrono::milliseconds kIndexStepBudget{10};

// The paths named once that the catalog remembers; past this many it forgets them all, so
// that queries on ever new names cannot grow it.
constexpr std::size_t kMaxRememberedSightings = 4096;

// The readers' view of the indexes, and who is building or dropping which. Safe to use from
// many threads.
class IndexCatalog {
 public:
  // Replaces the view with the listing in db.
  void Load(Connection& db);

  // True when path's index is ready: every entry has committed. Notes its use.
  bool Has(const std::string& collection, const std::string& path);
  // True when path is listed as building: writes keep it, its build goes on when asked.
  bool Building(const std::string& collection, const std::string& path) const;
  // True when the collection may list another path (the writer checks again, under its lock).
  bool HasRoom(const std::string& collection) const;
  // Notes that a query named path; true when one had named it before.
  bool SeenBefore(const std::string& collection, const std::string& path);
  // True when a query named path before, noting nothing.
  bool Sighted(const std::string& collection, const std::string& path) const;
  // The ready index of collection that queries used least recently, into path, when none
  // used it for idle or longer (since the store opened, for an index that no query used).
  bool IdleIndex(const std::string& collection, std::chrono::steady_clock::duration idle,
                 std::string& path) const;

  // Claims the build or drop of path for the caller; false when another one has it.
  bool Claim(const std::string& collection, const std::string& path);
  void Release(const std::string& collection, const std::string& path);

  // Records a path listed as building, or ready.
  void SetBuilding(const std::string& collection, const std::string& path);
  void SetReady(const std::string& collection, const std::string& path);
  // Takes path out of the view, then waits until every reader that may have planned a query
  // with its index has finished.
  void RemoveAndAwaitReaders(const std::string& collection, const std::string& path);

  // A reader's time between planning a query with the view and finishing its read.
  class ReadScope {
   public:
    explicit ReadScope(IndexCatalog& catalog);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    IndexCatalog& catalog_;
    std::uint64_t generation_;
  };

 private:
  using Key = std::pair<std::string, std::string>;  // collection, path
  std::size_t ListedLocked(const std::string& collection) const;

  mutable std::mutex mutex_;
  std::set<Key> ready_;
  std::set<Key> building_;
  std::set<Key> sighted_;
  std::set<Key> claimed_;
  std::map<Key, std::chrono::steady_clock::time_point> used_;  // of the ready ones
  std::uint64_t generation_ = 0;                               // moves on at each removal
  std::map<std::uint64_t, std::size_t> readers_;  // readers per generation they began in
  std::condition_variable readers_done_;
};

// The writers' view, read inside the write's transaction so that it always agrees with the
// entries there: the paths of collection whose entries writes keep (building or ready).
// Writes take it from WriterIndexPaths, which keeps it between changes.
std::vector<std::string> IndexedPaths(Connection& db, const std::string& collection);

// Each runs inside a write transaction and throws SqliteError.
enum class BuildStep {
  kMore,     // listed as building, items still to index
  kReady,    // every item indexed
  kRefused,  // not listed: the collection holds nothing, has no room, or drops the path
};
// Lists path as building when it is not listed yet (within the cap, and only when the
// collection holds items), then indexes the next items for about budget.
BuildStep StepIndexBuild(Connection& db, const std::string& collection, const std::string& path,
                         std::chrono::steady_clock::duration budget);
// Marks path as dropping; false when it was not listed.
bool BeginIndexDrop(Connection& db, const std::string& collection, const std::string& path);
// Deletes entries of a path being dropped for about budget; true once they and the listing
// are gone.
bool StepIndexDrop(Connection& db, const std::string& collection, const std::string& path,
                   std::chrono::steady_clock::duration budget);
// Ends, whole, every drop that a stopped service left unfinished: at open, before writes.
void FinishIndexDrops(Connection& db);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_INDEX_CATALOG_H
