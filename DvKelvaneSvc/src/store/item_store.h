// The items of every collection in one SQLite database in WAL mode, with the member-value
// index of the paths that queries have named beside them (IndexCatalog). Safe to use from many
// threads: readers run side by side on connections of their own; writes that come at the same time
// share one commit.
#ifndef DVKELVANESVC_STORE_ITEM_STORE_H
#define DVKELVANESVC_STORE_ITEM_STORE_H

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sqlite/sqlite_db.h"
#include "store/checkpointer.h"
#include "store/group_commit.h"
#include "store/index_catalog.h"
#include "store/query.h"
#include "store/query_reads.h"
#include "store/reply_limits.h"
#include "store/status.h"
#include "store/store_health.h"
#include "store/update_operation.h"
#include "store/writer_index_paths.h"

namespace dvksvc {

struct StoreOptions {
  std::string path;
  // Off: an answered write survives a crash of the service (WAL, synchronous NORMAL).
  // On: it survives a loss of power too (synchronous FULL).
  bool sync_full = false;
  // The largest reply: an item is stored only when a FIND of it alone fits.
  std::size_t max_reply_bytes = kDefaultMaxReplyBytes;
  // Told of the store's faults: once when it stops taking writes (removed, replaced or
  // damaged), and when its checkpoints start failing or succeed again.
  FaultReport report_fault = nullptr;
  // A collection at its cap of indexed paths drops an index that no query used for this
  // long, to index a path that queries name now.
  std::chrono::steady_clock::duration index_idle_before_drop = std::chrono::minutes(10);
};

// The changes to one item of one UPDATE request.
struct ItemChange {
  std::string collection;
  std::string key;
  std::vector<FieldOperation> operations;
};

// Every operation on an open store answers with a Status and throws nothing: a failure of
// SQLite becomes "STORE_ERROR" with SQLite's message here, at the store's boundary.
class ItemStore {
 public:
  // Opens the database at options.path, creating it with a new store identifier when it
  // does not exist and migrating one of an older schema. Throws StoreRefused for a store
  // that must not be opened (store_schema.h), SqliteError when it cannot open it.
  explicit ItemStore(const StoreOptions& options);
  ~ItemStore();
  ItemStore(const ItemStore&) = delete;
  ItemStore& operator=(const ItemStore&) = delete;

  // The identifier made when the store was created, a GUID in braces.
  const std::string& guid() const { return guid_; }
  // The largest reply that the service gives (StoreOptions::max_reply_bytes).
  std::size_t max_reply_bytes() const { return max_reply_bytes_; }

  // Stores value (compact is its compact text) under key: kAlreadyExists when the key is
  // taken, kTooLarge when a FIND could not carry the item.
  Status Create(const std::string& collection, const std::string& key, const Json::Value& value,
                const std::string& compact);
  // The same for stored, a value in its stored form (ToStoredJson) that is not parsed yet: its
  // index entries are read from the text, which is parsed only when they cannot be.
  Status Create(const std::string& collection, const std::string& key, const std::string& stored);
  // kNotFound when the key is not there.
  Status Delete(const std::string& collection, const std::string& key);
  // The stored compact text under key into value; kNotFound when absent.
  Status Get(const std::string& collection, const std::string& key, std::string& value);
  // The reads of a query: kStoreError when the items cannot be read. Each may index the
  // paths of query's indexable conditions that are not indexed yet, first.
  // Visits every item of collection that query matches, in ascending byte order of keys,
  // after its "$after" and at most its "$limit"; the items visited before a failure stay
  // visited.
  Status Find(const std::string& collection, const Query& query, const ItemVisitor& visit);
  // The number of items that query's conditions match.
  Status Count(const std::string& collection, const Query& query, std::uint64_t& count);
  // Per distinct value at query's "$countBy" path, the number of matched items holding it.
  Status CountBy(const std::string& collection, const Query& query, ValueCounts& counts);
  // Drops the index of path in collection, a step at a time: kNotFound when there is none,
  // kStoreError while a query builds it. Queries on the path read documents again, and a
  // later query may index it anew.
  Status DropIndex(const std::string& collection, const std::string& path);
  // Applies every change in one transaction; on any failure nothing changes: kNotFound
  // for a missing item, kBadUpdate for an operation that cannot apply or for work past
  // kMaxTouchedElements or kMaxUpdatedBytes (request_limits.h), kTooLarge.
  Status Update(const std::vector<ItemChange>& changes);

 private:
  class Pool;
  // value: the parse of compact, or null when compact is not parsed yet.
  Status CreateLocked(Connection& db, const std::string& collection, const std::string& key,
                      const Json::Value* value, const std::string& compact);
  Status DeleteLocked(Connection& db, const std::string& collection, const std::string& key);
  // What one UPDATE may still spend, over all its changes.
  struct UpdateAllowance {
    std::size_t elements;  // array elements that pulls may look at
    std::size_t bytes;     // bytes of stored items that may be parsed and written back
  };
  Status ApplyLocked(Connection& db, const ItemChange& change, UpdateAllowance& left);
  QueryPlan Plan(const std::string& collection, const Query& query);
  // When collection is at its cap and query names a path that was named before but is not
  // listed, drops the index used least recently if it has been idle long enough.
  void MakeRoomFor(const std::string& collection, const Query& query);
  // Runs read(connection, plan) on a reader's connection with the plan of query.
  template <typename Read>
  Status ReadMatches(const std::string& collection, const Query& query, const Read& read);
  // True when path of collection has a ready index: builds it, a step at a time, when a
  // query names the path a second time, or when it was left building.
  bool EnsureIndexed(const std::string& collection, const std::string& path);
  bool HoldsItems(const std::string& collection);

  std::unique_ptr<StoreHealth> health_;
  IndexCatalog catalog_;
  EntryCounts entry_counts_;    // of the index entries that queries' conditions name
  std::unique_ptr<Pool> pool_;  // readers
  std::unique_ptr<Checkpointer> checkpointer_;      // outlives the writer that it watches
  std::unique_ptr<WriterIndexPaths> writer_paths_;  // outlives the writer; used under its lock
  std::unique_ptr<GroupCommit> writes_;             // the one writer: no lock waits inside SQLite
  std::size_t max_reply_bytes_;
  std::chrono::steady_clock::duration index_idle_before_drop_;
  std::string guid_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_ITEM_STORE_H
