/*
 * Builds and deletes the index entries of member paths in short steps within the caller's write
 * transactions, and keeps a view in memory, under one mutex, that queries plan with. The free
 * functions touch only the database and the class changes only memory, so the caller has to bring
 * the two together: a path may enter the view as ready only after the commit of its last build
 * step. It has to leave the view, and its readers have to finish, before a commit ends its upkeep
 * or deletes its entries. A reader that planned with the index and took its snapshot later would
 * otherwise miss items.
 */
#include "store/index_catalog.h"

#include <json/value.h>

#include "sdswire/json_read.h"
#include "store/member_index.h"

namespace dvksvc {
namespace {

// indexed_paths.state
constexpr std::int64_t kBuilding = 0;
// These numbers are stored in the table's rows, so changing one would give listings already
// written another meaning.
constexpr std::int64_t kReady = 1;
constexpr std::int64_t kDropping = 2;

// Items looked at, or entries deleted, between two looks at the clock.
constexpr int kWorkBetweenClockReads = 32;

// Deleted per statement of a drop step.
constexpr int kDeletedPerStatement = 512;

// started and done_through tell something only while state is kBuilding: the end of a build stores
// null in done_through, so a ready path reads as not started although all its items are indexed.
struct Listing {
  bool listed = false;
  std::int64_t state = kBuilding;
  bool started = false;      // some items are indexed
  std::string done_through;  // the last key indexed, when started
};

Listing ReadListing(Connection& db, const std::string& collection, const std::string& path) {
  Listing listing;
  StatementUse select(
      db.Prepared("SELECT state, done_through FROM indexed_paths WHERE coll=?1 AND path=?2"));
  select->BindBlob(1, collection).BindBlob(2, path);
  if (!select->Step()) return listing;
  listing.listed = true;
  listing.state = select->ColumnInt64(0);
  listing.started = !select->ColumnIsNull(1);
  if (listing.started) listing.done_through = select->ColumnBytes(1);
  return listing;
}

bool HoldsItems(Connection& db, const std::string& collection) {
  StatementUse select(db.Prepared("SELECT 1 FROM items WHERE coll=?1 LIMIT 1"));
  select->BindBlob(1, collection);
  return select->Step();
}

// Paths being dropped do not count, so a drop makes room as soon as it begins: with 31 paths
// building or ready and 2 dropping this gives 31, and one more may be listed.
std::int64_t ListedPaths(Connection& db, const std::string& collection) {
  StatementUse select(
      db.Prepared("SELECT count(*) FROM indexed_paths WHERE coll=?1 AND state<>?2"));
  select->BindBlob(1, collection);
  select->BindInt64(2, kDropping);
  return select->Step() ? select->ColumnInt64(0) : 0;
}

void SetState(Connection& db, const std::string& collection, const std::string& path,
              std::int64_t state) {
  StatementUse update(db.Prepared("UPDATE indexed_paths SET state=?3 WHERE coll=?1 AND path=?2"));
  update->BindBlob(1, collection).BindBlob(2, path);
  update->BindInt64(3, state);
  update->Run();
}

// Stops work once budget has passed since start, looking at the clock now and then.
class Budget {
 public:
  explicit Budget(std::chrono::steady_clock::duration budget)
      : end_(std::chrono::steady_clock::now() + budget) {}
  // Calls 1 to 31 return false unseen and the 32nd reads the clock, so even a budget of zero lets
  // 32 items through. Every build step therefore moves on, at the price of running over by up to
  // 31 items.
  bool Spent() {
    if (++work_ % kWorkBetweenClockReads != 0) return false;
    return std::chrono::steady_clock::now() >= end_;
  }

 private:
  std::chrono::steady_clock::time_point end_;
  int work_ = 0;
};

}  // namespace

void IndexCatalog::Load(Connection& db) {
  // Filled before the mutex is taken, so that readers do not wait for the query.
  std::set<Key> ready;
  std::set<Key> building;
  {
    StatementUse select(db.Prepared("SELECT coll, path, state FROM indexed_paths"));
    while (select->Step()) {
      const std::int64_t state = select->ColumnInt64(2);
      // In neither set, the path is not offered to queries: writes have stopped keeping its
      // entries.
      if (state == kDropping) continue;
      (state == kReady ? ready : building).emplace(select->ColumnBytes(0), select->ColumnBytes(1));
    }
  }
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  ready_ = std::move(ready);
  building_ = std::move(building);
  used_.clear();
  // Every ready key needs its time here: IdleIndex reads it with at(), which throws when there is
  // none.
  for (const Key& key : ready_) used_[key] = now;
}

// A reader has to open its ReadScope before it asks. Asking first leaves a gap in which
// RemoveAndAwaitReaders sees no reader and returns, while this one goes on to use the index.
bool IndexCatalog::Has(const std::string& collection, const std::string& path) {
  const Key key{collection, path};
  std::lock_guard<std::mutex> lock(mutex_);
  if (ready_.count(key) == 0) return false;
  used_[key] = std::chrono::steady_clock::now();
  return true;
}

bool IndexCatalog::Building(const std::string& collection, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return building_.count({collection, path}) != 0;
}

std::size_t IndexCatalog::ListedLocked(const std::string& collection) const {
  std::size_t count = 0;
  for (const std::set<Key>* listed : {&ready_, &building_}) {
    // The empty path sorts before all others of the collection, so the walk starts at its first
    // key and passes over no other collection's.
    for (auto it = listed->lower_bound({collection, std::string()});
         it != listed->end() && it->first == collection; ++it) {
      ++count;
    }
  }
  return count;
}

bool IndexCatalog::HasRoom(const std::string& collection) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ListedLocked(collection) < kMaxIndexedPathsPerCollection;
}

// Test and insertion share one lock, so of two threads that name a new path together just one gets
// false.
bool IndexCatalog::SeenBefore(const std::string& collection, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sighted_.count({collection, path}) != 0) return true;
  // With 4096 remembered, the next new path empties the set and is then stored alone. A forgotten
  // path merely counts as new once more.
  if (sighted_.size() >= kMaxRememberedSightings) sighted_.clear();
  sighted_.emplace(collection, path);
  return false;
}

bool IndexCatalog::Sighted(const std::string& collection, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sighted_.count({collection, path}) != 0;
}

bool IndexCatalog::IdleIndex(const std::string& collection,
                             std::chrono::steady_clock::duration idle, std::string& path) const {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  const Key* oldest = nullptr;
  std::chrono::steady_clock::time_point oldest_use;
  for (auto it = ready_.lower_bound({collection, std::string()});
       it != ready_.end() && it->first == collection; ++it) {
    // Someone is already working on a claimed path, so it is no candidate for another drop.
    if (claimed_.count(*it) != 0) continue;
    const auto use = used_.at(*it);
    if (oldest == nullptr || use < oldest_use) {
      oldest = &*it;
      oldest_use = use;
    }
  }
  // Testing the oldest is enough: if it was used too recently, so were the others. With idle at 10
  // minutes and last uses 5 and 20 minutes ago, the second is chosen. A use noted after now was
  // read gives a negative age, which counts as recent.
  if (oldest == nullptr || now - oldest_use < idle) return false;
  path = oldest->second;
  return true;
}

// Claims live in memory only and need not be listed paths. Each one that succeeds needs its
// Release, or the path stays closed to later builds and drops.
bool IndexCatalog::Claim(const std::string& collection, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_.emplace(collection, path).second;
}

void IndexCatalog::Release(const std::string& collection, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  claimed_.erase({collection, path});
}

void IndexCatalog::SetBuilding(const std::string& collection, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  building_.emplace(collection, path);
}

void IndexCatalog::SetReady(const std::string& collection, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  building_.erase({collection, path});
  ready_.emplace(collection, path);
  // Set under the same lock as ready_, and to the present, so that a new index does not look idle
  // before a query could use it.
  used_[{collection, path}] = std::chrono::steady_clock::now();
}

// The caller must not hold a ReadScope of its own from before this call, or it waits for itself
// forever. The sighting goes too, so the path has to be named anew before it counts as seen.
void IndexCatalog::RemoveAndAwaitReaders(const std::string& collection, const std::string& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.erase({collection, path});
  building_.erase({collection, path});
  sighted_.erase({collection, path});
  used_.erase({collection, path});
  // If this is generation 7, later readers register under 8. The wait ends once the lowest
  // generation in readers_ is above 7, so a steady stream of new readers cannot prolong it.
  const std::uint64_t removed_in = generation_++;
  // Readers that began in a generation up to removed_in may have planned with the index.
  readers_done_.wait(lock,
                     [&] { return readers_.empty() || readers_.begin()->first > removed_in; });
}

IndexCatalog::ReadScope::ReadScope(IndexCatalog& catalog) : catalog_(catalog) {
  std::lock_guard<std::mutex> lock(catalog_.mutex_);
  generation_ = catalog_.generation_;
  ++catalog_.readers_[generation_];
}

IndexCatalog::ReadScope::~ReadScope() {
  std::lock_guard<std::mutex> lock(catalog_.mutex_);
  auto it = catalog_.readers_.find(generation_);
  // A generation without readers must leave the map, since the waiting removal looks at its lowest
  // key and not at the counts.
  if (--it->second == 0) {
    catalog_.readers_.erase(it);
    catalog_.readers_done_.notify_all();
  }
}

std::vector<std::string> IndexedPaths(Connection& db, const std::string& collection) {
  std::vector<std::string> paths;
  StatementUse select(db.Prepared("SELECT path FROM indexed_paths WHERE coll=?1 AND state<>?2"));
  select->BindBlob(1, collection);
  select->BindInt64(2, kDropping);
  while (select->Step()) paths.push_back(select->ColumnBytes(0));
  return paths;
}

// The listing, the entries and the progress mark belong to one transaction, so a rollback takes
// back all three and the next step repeats the same items. If each step's budget ends at its first
// look at the clock, 70 items take three steps, of 32, 32 and 6.
BuildStep StepIndexBuild(Connection& db, const std::string& collection, const std::string& path,
                         std::chrono::steady_clock::duration budget) {
  Listing listing = ReadListing(db, collection, path);
  if (listing.listed && listing.state == kReady) return BuildStep::kReady;
  // Its entries are partly deleted or out of date, so the drop has to finish before the path can
  // be built afresh.
  if (listing.listed && listing.state == kDropping) return BuildStep::kRefused;
  if (!listing.listed) {
    // The cap is checked here, under the writer's lock, where no other build can list a path
    // between the count and the listing.
    if (!HoldsItems(db, collection) ||
        ListedPaths(db, collection) >= static_cast<std::int64_t>(kMaxIndexedPathsPerCollection)) {
      return BuildStep::kRefused;
    }
    // listing keeps its defaults after this, so started is false and the scan below begins at the
    // first key.
    StatementUse list(
        db.Prepared("INSERT INTO indexed_paths(coll, path, state) VALUES(?1, ?2, ?3)"));
    list->BindBlob(1, collection).BindBlob(2, path);
    list->BindInt64(3, kBuilding);
    list->Run();
  }

  // Writes have kept the entries of every item they changed since the listing; items not
  // reached yet get theirs here, and entries that a write made already stay.
  StatementUse items(db.Prepared(listing.started
                                     ? "SELECT key, value FROM items WHERE coll=?1 AND key>?2 "
                                       "ORDER BY key"
                                     : "SELECT key, value FROM items WHERE coll=?1 ORDER BY key"));
  items->BindBlob(1, collection);
  if (listing.started) items->BindBlob(2, listing.done_through);
  StatementUse insert(db.Prepared(
      "INSERT OR IGNORE INTO member_index(coll, path, value, key) VALUES(?1, ?2, ?3, ?4)"));
  Budget left(budget);
  std::string key;
  std::string value;
  Json::Value document;
  std::vector<IndexEntry> entry;
  bool more = false;
  while (items->Step()) {
    key = items->ColumnBytes(0);
    value.clear();
    items->AppendColumnBytes(1, value);
    // A value that does not parse holds no member, as a query that reads the documents
    // finds too.
    entry.clear();
    if (sdswire::ParseJson(value, document)) AddIndexEntry(document, path, entry);
    if (!entry.empty()) {
      insert->BindBlob(1, collection).BindBlob(2, path).BindBlob(3, entry.front().value);
      insert->BindBlob(4, key).Run();
      // SQLite refuses new bindings on a statement that has run and was not reset.
      insert->Reset();
    }
    // Looked at after the item is indexed, so key names finished work. Should that item be the
    // last one, the step still reports more, and the next finds nothing past key and marks the
    // path ready.
    if (left.Spent()) {
      more = true;
      break;
    }
  }
  StatementUse progress(
      db.Prepared("UPDATE indexed_paths SET state=?3, done_through=?4 WHERE coll=?1 AND path=?2"));
  progress->BindBlob(1, collection).BindBlob(2, path);
  progress->BindInt64(3, more ? kBuilding : kReady);
  if (more) {
    progress->BindBlob(4, key);
  } else {
    progress->BindNull(4);
  }
  progress->Run();
  return more ? BuildStep::kMore : BuildStep::kReady;
}

// Once this commits, IndexedPaths leaves the path out and writes let its entries go stale. A path
// already dropping gives true as well.
bool BeginIndexDrop(Connection& db, const std::string& collection, const std::string& path) {
  if (!ReadListing(db, collection, path).listed) return false;
  SetState(db, collection, path, kDropping);
  return true;
}

bool StepIndexDrop(Connection& db, const std::string& collection, const std::string& path,
                   std::chrono::steady_clock::duration budget) {
  // The subquery sets the limit because SQLite accepts LIMIT on DELETE itself only when built with
  // that option.
  StatementUse remove(
      db.Prepared("DELETE FROM member_index WHERE coll=?1 AND path=?2 AND (value, key) IN "
                  "(SELECT value, key FROM member_index WHERE coll=?1 AND path=?2 LIMIT ?3)"));
  const auto end = std::chrono::steady_clock::now() + budget;
  for (;;) {
    remove->BindBlob(1, collection).BindBlob(2, path);
    remove->BindInt64(3, kDeletedPerStatement);
    remove->Run();
    remove->Reset();
    // Fewer than asked for means none are left: 1200 entries go as 512, 512 and 176. With exactly
    // 1024, a third statement deletes nothing and ends the loop.
    if (db.Changes() < kDeletedPerStatement) break;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
  // The listing goes last, so an unfinished drop can still be found by FinishIndexDrops and still
  // keeps StepIndexBuild from starting over.
  StatementUse unlist(db.Prepared("DELETE FROM indexed_paths WHERE coll=?1 AND path=?2"));
  unlist->BindBlob(1, collection).BindBlob(2, path).Run();
  return true;
}

void FinishIndexDrops(Connection& db) {
  // Copied out first, because the drops delete rows from the table this list is read from.
  std::vector<std::pair<std::string, std::string>> dropping;
  {
    StatementUse select(db.Prepared("SELECT coll, path FROM indexed_paths WHERE state=?1"));
    select->BindInt64(1, kDropping);
    while (select->Step()) dropping.emplace_back(select->ColumnBytes(0), select->ColumnBytes(1));
  }
  if (dropping.empty()) return;
  // One transaction holds all the drops, so a failure midway leaves each path listed as dropping
  // for the next attempt.
  WriteTransaction transaction(db);
  for (const auto& [collection, path] : dropping) {
    while (!StepIndexDrop(db, collection, path, std::chrono::hours(1))) {
    }
  }
  transaction.Commit();
}

}  // namespace dvksvc
