// Group commit: the writes that threads hand in at the same time share one SQLite write
// transaction, each inside a savepoint of its own when there are several, so that a commit's
// cost is paid once for all of them. One thread at a time leads: it takes every write waiting, runs
// them in order and commits; the others wait for that commit. A write is answered only after the
// commit that holds it, so an answered write is as durable as if it had committed alone.
#ifndef DVKELVANESVC_STORE_GROUP_COMMIT_H
#define DVKELVANESVC_STORE_GROUP_COMMIT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sqlite/sqlite_db.h"
#include "store/status.h"
#include "store/store_health.h"

namespace dvksvc {

class GroupCommit {
 public:
  // Changes the database through writer, a connection of its own. With health, a batch
  // commits only while health allows writes (asked once per batch), and SQLite errors met
  // are shown to it.
  explicit GroupCommit(std::unique_ptr<Connection> writer, StoreHealth* health = nullptr)
      : writer_(std::move(writer)), health_(health) {
    batch_.reserve(kMaxBatch);
  }

  // A write: changes the database and says how it went. A status other than success, or an
  // exception, undoes the write's own changes and no others.
  using Write = std::function<Status(Connection&)>;

  // Runs write and returns its status once its transaction committed; "STORE_ERROR" when
  // the transaction failed, which undid the write; OutOfMemory() when the write could not
  // get memory, which undid it. Throws std::bad_alloc only before the write was taken in.
  Status Run(const Write& write);

  // The number of batches ended so far, committed or not: it changes whenever the
  // database may have.
  std::uint64_t batches_done() const { return batches_done_.load(std::memory_order_acquire); }

 private:
  struct Pending {
    const Write* write;
    Status result;
    bool done = false;
  };
  void RunBatch(const std::vector<Pending*>& batch);
  // Waits, with lock held on entry and exit, until the batch being run has ended.
  void AwaitBatchEnd(std::unique_lock<std::mutex>& lock);
  void Notice(const SqliteError& error);

  static constexpr std::size_t kMaxBatch = 256;
  static constexpr std::chrono::microseconds kWatchBeforeSleeping{200};
  static constexpr int kMaxWatchers = 2;

  std::unique_ptr<Connection> writer_;
  StoreHealth* const health_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<Pending*> waiting_;
  std::vector<Pending*> batch_;  // the leader's, kMaxBatch long at most
  bool leading_ = false;
  int watchers_ = 0;                            // threads watching for a batch's end awake
  std::atomic<std::uint64_t> batches_done_{0};  // changed under mutex_, watched without it
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_GROUP_COMMIT_H
