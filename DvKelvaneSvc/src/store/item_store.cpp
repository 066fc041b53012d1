/*
 * Carries out the store's operations: each write is a closure run by the one GroupCommit, which
 * owns the writer connection, and each read runs on a connection lent by a pool. A write changes
 * the items row and its member_index rows in the same closure, so that the two tables stay in
 * step. A query first settles which conditions an index can answer, perhaps dropping or building
 * an index in bounded write steps, and only then reads. The catalog joins the two sides: it names
 * an index to queries after its last build step has committed and forgets it before the first drop
 * step.
 */
#include "store/item_store.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "sdswire/json_read.h"
#include "sdswire/reply_text.h"
#include "store/member_index.h"
#include "store/request_limits.h"
#include "store/store_schema.h"
#include "store/stored_json.h"

namespace dvksvc {

// Idle connections, made on demand: one per thread that is inside the store at a time.
class ItemStore::Pool {
 public:
  explicit Pool(const StoreOptions& options) : options_(options) {}

  // Gives the connection back on every way out of a scope, exceptions included. Get and HoldsItems
  // declare their statement after the lease, so the statement is released before another thread
  // can take the connection.
  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Connection> db) : pool_(pool), db_(std::move(db)) {}
    ~Lease() { pool_.Return(std::move(db_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() { return *db_; }

   private:
    Pool& pool_;
    std::unique_ptr<Connection> db_;
  };

  // The lock covers only the look at the idle list. Opening and configuring a connection happens
  // outside it, so a slow open does not hold up other readers; if it throws, no Lease exists yet
  // and nothing goes back to the pool.
  std::unique_ptr<Connection> Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<Connection> db = std::move(idle_.back());
        idle_.pop_back();
        return db;
      }
    }
    auto db = std::make_unique<Connection>(options_.path);
    ConfigureConnection(*db, options_.sync_full);
    return db;
  }

  void Return(std::unique_ptr<Connection> db) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(db));
  }

 private:
  // A copy that never changes, so Take reads it without the lock.
  const StoreOptions options_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

namespace {

// The insert has no conflict clause: callers pass only entries that the item does not have yet,
// which are all those of a new item or the ones that an update added.
void InsertEntries(Connection& db, const std::string& collection, const std::string& key,
                   const std::vector<IndexEntry>& entries) {
  if (entries.empty()) return;
  StatementUse insert(
      db.Prepared("INSERT INTO member_index(coll, path, value, key) VALUES(?1, ?2, ?3, ?4)"));
  for (const IndexEntry& entry : entries) {
    insert->BindBlob(1, collection).BindBlob(2, entry.path).BindBlob(3, entry.value);
    insert->BindBlob(4, key).Run();
    // SQLite takes new bindings only on a statement that has been reset, so this makes it ready
    // for the next entry.
    insert->Reset();
  }
}

// A row goes only when all four columns match. The entries must therefore be made by the same
// rules as when they were inserted: a value text that differs by one byte would leave its row
// behind.
void DeleteEntries(Connection& db, const std::string& collection, const std::string& key,
                   const std::vector<IndexEntry>& entries) {
  if (entries.empty()) return;
  StatementUse remove(
      db.Prepared("DELETE FROM member_index WHERE coll=?1 AND path=?2 AND value=?3 AND key=?4"));
  for (const IndexEntry& entry : entries) {
    remove->BindBlob(1, collection).BindBlob(2, entry.path).BindBlob(3, entry.value);
    remove->BindBlob(4, key).Run();
    remove->Reset();
  }
}

// The stored value parsed; a stored value is always compact JSON written by this store. One
// that does not parse fails the write that needs it, but is no damage to the file: other
// writes go on.
Json::Value ParseStored(const std::string& stored) {
  Json::Value document;
  if (!sdswire::ParseJson(stored, document)) {
    throw std::runtime_error("a stored value does not parse");
  }
  return document;
}

// A failure of SQLite as the store's callers see it.
Status StoreError(const SqliteError& error) {
  return Status::Error(ErrorCode::kStoreError, error.what());
}

Status TooLarge() {
  return Status::Error(ErrorCode::kTooLarge, "the item would not fit in one reply");
}

}  // namespace

ItemStore::ItemStore(const StoreOptions& options)
    : health_(std::make_unique<StoreHealth>(options.path, options.report_fault)),
      pool_(std::make_unique<Pool>(options)),
      max_reply_bytes_(options.max_reply_bytes),
      index_idle_before_drop_(options.index_idle_before_drop) {
  auto writer = std::make_unique<Connection>(options.path);
  // The checks first: nothing may touch a file that is refused.
  guid_ = PrepareSchema(*writer, options.path);
  ConfigureConnection(*writer, options.sync_full);
  ConfigureWriter(*writer);
  // Drops that an earlier run began are finished before the catalog loads, so it starts with none
  // under way.
  FinishIndexDrops(*writer);
  catalog_.Load(*writer);
  checkpointer_ = std::make_unique<Checkpointer>(options.path, options.report_fault);
  checkpointer_->Watch(*writer);
  health_->WatchLog();
  writer_paths_ = std::make_unique<WriterIndexPaths>(*writer);
  // Last, because the move ends the constructor's direct use of the writer: the steps above still
  // need it. The health_ pointer stays valid, as health_ is declared before writes_ and so is
  // destroyed after it.
  writes_ = std::make_unique<GroupCommit>(std::move(writer), health_.get());
}

// Defined here, where Pool is a complete type, as the unique_ptr to it requires. Members go in
// reverse order of declaration, so writes_ and its writer go before what they use.
ItemStore::~ItemStore() = default;

// The size check needs no database, so an item that is too large never takes a turn at the writer;
// a reply of exactly max_reply_bytes_ passes. The closure holds the arguments by reference, which
// relies on Run returning only when it is done with them.
Status ItemStore::Create(const std::string& collection, const std::string& key,
                         const Json::Value& value, const std::string& compact) {
  if (sdswire::SingleItemFindReplyBytes(collection, key, compact) > max_reply_bytes_) {
    return TooLarge();
  }
  return writes_->Run(
      [&](Connection& db) { return CreateLocked(db, collection, key, &value, compact); });
}

Status ItemStore::Create(const std::string& collection, const std::string& key,
                         const std::string& stored) {
  if (sdswire::SingleItemFindReplyBytes(collection, key, stored) > max_reply_bytes_) {
    return TooLarge();
  }
  return writes_->Run(
      [&](Connection& db) { return CreateLocked(db, collection, key, nullptr, stored); });
}

Status ItemStore::CreateLocked(Connection& db, const std::string& collection,
                               const std::string& key, const Json::Value* value,
                               const std::string& compact) {
  {
    StatementUse insert(db.Prepared(
        "INSERT INTO items(coll, key, value) VALUES(?1, ?2, ?3) ON CONFLICT DO NOTHING"));
    insert->BindBlob(1, collection).BindBlob(2, key).BindBlob(3, compact).Run();
  }
  // A taken key makes the insert a no-op, not an error, so the change count tells the cases apart:
  // 1 for a new row, 0 for a key that exists. It has to be read before another statement on this
  // connection changes it.
  if (db.Changes() != 1) {
    return Status::Error(ErrorCode::kAlreadyExists, "the key exists in the collection");
  }
  const std::vector<std::string>& paths = writer_paths_->Of(db, collection);
  if (paths.empty()) return Status::Ok();
  std::vector<IndexEntry> entries;
  // Takes the cheapest source that will do: the caller's parse, else a scan of the text, else a
  // full parse when the scan declines, as it does for a nested path such as "a.b". All three give
  // the same entries.
  if (value != nullptr) {
    entries = IndexEntriesOf(*value, paths);
  } else if (!IndexEntriesOfWritten(compact, paths, entries)) {
    entries = IndexEntriesOf(ParseStored(compact), paths);
  }
  InsertEntries(db, collection, key, entries);
  return Status::Ok();
}

Status ItemStore::Delete(const std::string& collection, const std::string& key) {
  return writes_->Run([&](Connection& db) { return DeleteLocked(db, collection, key); });
}

Status ItemStore::DeleteLocked(Connection& db, const std::string& collection,
                               const std::string& key) {
  // Copied out before the row is deleted, because the index entries to remove are worked out from
  // this text.
  std::string stored;
  {
    StatementUse select(db.Prepared("SELECT value FROM items WHERE coll=?1 AND key=?2"));
    select->BindBlob(1, collection).BindBlob(2, key);
    if (!select->Step()) return Status::Error(ErrorCode::kNotFound, "no item under the key");
    select->AppendColumnBytes(0, stored);
  }
  {
    StatementUse remove(db.Prepared("DELETE FROM items WHERE coll=?1 AND key=?2"));
    remove->BindBlob(1, collection).BindBlob(2, key).Run();
  }
  const std::vector<std::string>& paths = writer_paths_->Of(db, collection);
  if (paths.empty()) return Status::Ok();
  // ParseJson is called directly, not through ParseStored, whose exception would make an
  // unreadable item impossible to delete.
  Json::Value document;
  if (sdswire::ParseJson(stored, document)) {
    DeleteEntries(db, collection, key, IndexEntriesOf(document, paths));
  } else {
    // Only an item stored before nesting was limited can be too deep to read; it can still
    // be removed, with whatever index entries it has.
    StatementUse remove(db.Prepared("DELETE FROM member_index WHERE coll=?1 AND key=?2"));
    remove->BindBlob(1, collection).BindBlob(2, key).Run();
  }
  return Status::Ok();
}

Status ItemStore::Get(const std::string& collection, const std::string& key, std::string& value) {
  try {
    Pool::Lease db(*pool_, pool_->Take());
    StatementUse select((*db).Prepared("SELECT value FROM items WHERE coll=?1 AND key=?2"));
    select->BindBlob(1, collection).BindBlob(2, key);
    if (!select->Step()) return Status::Error(ErrorCode::kNotFound, "no item under the key");
    // Cleared only once the row is found, so kNotFound leaves the caller's string as it was. The
    // clearing is needed because the column's bytes are appended.
    value.clear();
    select->AppendColumnBytes(0, value);
    return Status::Ok();
  } catch (const SqliteError& e) {
    health_->Notice(e);
    return StoreError(e);
  }
}

// Builds in the calling query's own thread, each step a separate write, so other writes can commit
// between steps. False is no error: the condition is then checked on the documents, with the same
// result. Once claimed, the path is kept from other builds and drops until Release.
bool ItemStore::EnsureIndexed(const std::string& collection, const std::string& path) {
  if (catalog_.Has(collection, path)) return true;
  if (path.size() > kMaxIndexedPathBytes) return false;
  // A build goes on when a query names a path listed as building; a path not listed is
  // listed at its second query, while the collection has room and holds items.
  if (!catalog_.Building(collection, path)) {
    // HoldsItems stands last because it takes a connection and reads the database; the short
    // circuit spares that for a path seen for the first time or a collection without room.
    if (!catalog_.SeenBefore(collection, path) || !catalog_.HasRoom(collection) ||
        !HoldsItems(collection)) {
      return false;
    }
  }
  // A build that another query is running already: this one reads the documents.
  if (!catalog_.Claim(collection, path)) return false;
  bool ready = false;
  for (;;) {
    // Carries the outcome out of the closure, which itself returns Ok. It counts only after
    // run.ok(): a step may report kReady and its commit still fail, and the catalog must not name
    // such an index.
    BuildStep step = BuildStep::kRefused;
    const Status run = writes_->Run([&](Connection& db) {
      // Called inside the write, under the writer's lock, and before the step alters the listed
      // paths, since creates, deletes and updates take their paths from the same object.
      writer_paths_->Changing();
      step = StepIndexBuild(db, collection, path, kIndexStepBudget);
      return Status::Ok();
    });
    // A step that failed (the store refuses writes, say) leaves the path to the documents;
    // a later query goes on from the last step that committed.
    if (!run.ok() || step == BuildStep::kRefused) break;
    if (step == BuildStep::kReady) {
      catalog_.SetReady(collection, path);
      ready = true;
      break;
    }
    // More remains to be built. With the path marked as building, a query that resumes after a
    // failed step skips the tests for a new path.
    catalog_.SetBuilding(collection, path);
  }
  catalog_.Release(collection, path);
  return ready;
}

// A failed read answers false, which merely leaves the path without an index for this query.
bool ItemStore::HoldsItems(const std::string& collection) {
  try {
    Pool::Lease db(*pool_, pool_->Take());
    StatementUse select((*db).Prepared("SELECT 1 FROM items WHERE coll=?1 LIMIT 1"));
    select->BindBlob(1, collection);
    return select->Step();
  } catch (const SqliteError& e) {
    health_->Notice(e);
    return false;
  }
}

// The claim shuts out a build or a second drop of the same path. The thread must not be inside a
// ReadScope of its own, or it would wait for itself.
Status ItemStore::DropIndex(const std::string& collection, const std::string& path) {
  if (!catalog_.Claim(collection, path)) {
    return Status::Error(ErrorCode::kStoreError, "the index is being built or dropped");
  }
  // Before any entry is deleted: new queries stop choosing the index, and those that may be using
  // it finish. Otherwise a running query could miss items whose entries are already gone.
  catalog_.RemoveAndAwaitReaders(collection, path);
  bool listed = false;
  Status status = writes_->Run([&](Connection& db) {
    writer_paths_->Changing();
    listed = BeginIndexDrop(db, collection, path);
    return Status::Ok();
  });
  // Each pass is a write of its own with a bounded budget. When the path was not listed, done
  // starts true and no step runs; a failed write ends the loop through status.
  for (bool done = !listed; status.ok() && !done;) {
    status = writes_->Run([&](Connection& db) {
      writer_paths_->Changing();
      done = StepIndexDrop(db, collection, path, kIndexStepBudget);
      return Status::Ok();
    });
  }
  catalog_.Release(collection, path);
  // A drop cut short goes on when the store opens next.
  if (status.ok() && !listed) return Status::Error(ErrorCode::kNotFound, "the path is not indexed");
  return status;
}

// The plan points at the conditions inside query, so query must outlive it. Each condition lands
// in exactly one of the two lists.
QueryPlan ItemStore::Plan(const std::string& collection, const Query& query) {
  // The catalog only names indexes that have committed, so a reader that starts after the
  // check sees every entry.
  QueryPlan plan;
  plan.entry_counts = &entry_counts_;
  // Taken before the index builds below and before the read, so batches that finish during those
  // are not in this number.
  plan.generation = writes_->batches_done();
  const QueryModifiers& modifiers = query.modifiers();
  plan.count_by_in_index = modifiers.has_count_by && EnsureIndexed(collection, modifiers.count_by);
  for (const Condition& condition : query.indexed()) {
    // The cap is tested first: once in_index is full, further conditions go to the documents
    // without EnsureIndexed being called, so no index is built that this plan could not use.
    const bool use_index =
        plan.in_index.size() < kMaxSqlConditions && EnsureIndexed(collection, condition.path);
    (use_index ? plan.in_index : plan.on_documents).push_back(&condition);
  }
  for (const Condition& condition : query.residual()) plan.on_documents.push_back(&condition);
  return plan;
}

void ItemStore::MakeRoomFor(const std::string& collection, const Query& query) {
  if (catalog_.HasRoom(collection)) return;
  // Apart from room and items, these are the terms on which EnsureIndexed would list a path. If no
  // path of the query meets them, dropping an index would gain it nothing.
  auto wanted = [&](const std::string& path) {
    return path.size() <= kMaxIndexedPathBytes && catalog_.Sighted(collection, path) &&
           !catalog_.Has(collection, path) && !catalog_.Building(collection, path);
  };
  bool wants_room = query.modifiers().has_count_by && wanted(query.modifiers().count_by);
  for (const Condition& condition : query.indexed()) {
    wants_room = wants_room || wanted(condition.path);
  }
  std::string idle;
  // At most one index is dropped per query, and only if it has been idle long enough; otherwise
  // the new path stays on the documents.
  if (wants_room && catalog_.IdleIndex(collection, index_idle_before_drop_, idle)) {
    DropIndex(collection, idle);  // a drop that fails leaves the cap as it was
  }
}

template <typename Read>
Status ItemStore::ReadMatches(const std::string& collection, const Query& query, const Read& read) {
  // Before the read's scope: a drop waits for the reads that may use the index.
  MakeRoomFor(collection, query);
  IndexCatalog::ReadScope scope(catalog_);
  // Inside the scope, so a chosen index cannot be dropped before the read ends. It precedes taking
  // the connection, so the read starts after any build step has committed and sees its entries.
  const QueryPlan plan = Plan(collection, query);
  try {
    Pool::Lease db(*pool_, pool_->Take());
    read(*db, plan);
    return Status::Ok();
  } catch (const SqliteError& e) {
    health_->Notice(e);
    return StoreError(e);
  }
}

Status ItemStore::Find(const std::string& collection, const Query& query,
                       const ItemVisitor& visit) {
  return ReadMatches(collection, query, [&](Connection& db, const QueryPlan& plan) {
    VisitMatches(db, collection, query, plan, visit);
  });
}

Status ItemStore::Count(const std::string& collection, const Query& query, std::uint64_t& count) {
  return ReadMatches(collection, query, [&](Connection& db, const QueryPlan& plan) {
    // Assigned only when CountMatches returns, so a failure leaves the caller's count unchanged.
    // The query itself is not passed: its conditions are in plan, and "$after" and "$limit" do not
    // bear on the count.
    count = CountMatches(db, collection, plan);
  });
}

Status ItemStore::CountBy(const std::string& collection, const Query& query, ValueCounts& counts) {
  return ReadMatches(collection, query, [&](Connection& db, const QueryPlan& plan) {
    CountMatchesBy(db, collection, plan, query.modifiers(), counts);
  });
}

// Changes apply in order on one connection, so a second change to the same key works on the result
// of the first.
Status ItemStore::Update(const std::vector<ItemChange>& changes) {
  if (changes.empty()) return Status::Ok();
  return writes_->Run([&](Connection& db) {
    // Shared by all the changes. The byte allowance is never below max_reply_bytes_, so that a
    // single item that fits a reply can be updated even when that limit is the larger one.
    UpdateAllowance left{kMaxTouchedElements, std::max(kMaxUpdatedBytes, max_reply_bytes_)};
    for (const ItemChange& change : changes) {
      Status status = ApplyLocked(db, change, left);
      if (!status.ok()) return status;  // which undoes the changes before
    }
    return Status::Ok();
  });
}

Status ItemStore::ApplyLocked(Connection& db, const ItemChange& change, UpdateAllowance& left) {
  std::string stored;
  {
    // Without operations only the item's presence counts: its value is not read.
    StatementUse select(db.Prepared(change.operations.empty()
                                        ? "SELECT 1 FROM items WHERE coll=?1 AND key=?2"
                                        : "SELECT value FROM items WHERE coll=?1 AND key=?2"));
    select->BindBlob(1, change.collection).BindBlob(2, change.key);
    if (!select->Step()) {
      return Status::Error(ErrorCode::kNotFound, "no item under the key \"" + change.key + "\"");
    }
    if (change.operations.empty()) return Status::Ok();
    select->AppendColumnBytes(0, stored);
  }
  // The sum over all changes is limited, not each item: with 100 bytes left, an item of 60 passes
  // and leaves 40, and a next one of 50 fails the request.
  if (stored.size() > left.bytes) {
    return Status::Error(ErrorCode::kBadUpdate,
                         "the items that the request changes hold more than " +
                             std::to_string(std::max(kMaxUpdatedBytes, max_reply_bytes_)) +
                             " bytes, the most served in one request");
  }
  left.bytes -= stored.size();
  Json::Value document = ParseStored(stored);
  const std::vector<std::string>& paths = writer_paths_->Of(db, change.collection);
  // Worked out before ApplyOperations, which changes document in place; afterwards the old entries
  // could no longer be told.
  const std::vector<IndexEntry> before = IndexEntriesOf(document, paths);
  Status applied = ApplyOperations(document, change.operations, left.elements);
  if (!applied.ok()) return applied;
  const std::string updated = ToStoredJson(document);
  // Equal text means equal index entries too, so neither table needs a write.
  if (updated == stored) return Status::Ok();
  if (sdswire::SingleItemFindReplyBytes(change.collection, change.key, updated) >
      max_reply_bytes_) {
    return TooLarge();
  }
  {
    StatementUse write(db.Prepared("UPDATE items SET value=?1 WHERE coll=?2 AND key=?3"));
    write->BindBlob(1, updated).BindBlob(2, change.collection).BindBlob(3, change.key).Run();
  }
  const std::vector<IndexEntry> after = IndexEntriesOf(document, paths);
  std::vector<IndexEntry> gone;
  std::vector<IndexEntry> added;
  // set_difference needs both ranges sorted, as IndexEntriesOf returns them. If a stays 1 and b
  // goes from 2 to 3, gone holds only (b, 2) and added only (b, 3); the row for a is not touched.
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(gone));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(added));
  DeleteEntries(db, change.collection, change.key, gone);
  InsertEntries(db, change.collection, change.key, added);
  return Status::Ok();
}

}  // namespace dvksvc
