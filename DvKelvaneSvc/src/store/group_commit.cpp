#include "store/group_commit.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <thread>

namespace dvksvc {
namespace {

Status StoreError(const std::string& message) {
  return Status::Error(ErrorCode::kStoreError, message);
}

void Step(Connection& db, const char* sql) {
  StatementUse statement(db.Prepared(sql));
  statement->Run();
}

}  // namespace

Status GroupCommit::Run(const Write& write) {
  Pending mine{&write, Status(), false};
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_.push_back(&mine);
  while (!mine.done) {
    if (leading_) {
      AwaitBatchEnd(lock);
      continue;
    }
    leading_ = true;
    std::vector<Pending*>& batch = batch_;  // its room is kept: taking a batch never allocates
    const std::size_t count = std::min(waiting_.size(), kMaxBatch);
    batch.assign(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
    lock.unlock();
    try {
      RunBatch(batch);
    } catch (...) {
      // Memory ran out even for the message of a failure: the transaction was rolled back.
      // A short message needs no memory of its own.
      for (Pending* pending : batch) pending->result = Status{ErrorCode::kStoreError, "no memory"};
    }
    lock.lock();
    for (Pending* pending : batch) pending->done = true;
    leading_ = false;
    batches_done_.fetch_add(1, std::memory_order_release);
    finished_.notify_all();
  }
  return mine.result;
}

void GroupCommit::AwaitBatchEnd(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t seen = batches_done_.load(std::memory_order_relaxed);
  // A batch ends within some tens of microseconds. A thread that watches for the end awake
  // can lead the next batch at once; one that sleeps first pays the wake-up of a blocked
  // thread, during which nobody writes. A few watchers are enough for that: more would
  // take processors from the one that writes. Measured against writers that all sleep, with
  // 8 writing threads in paired runs: 1.05 times the creates through the service and 1.1
  // times in the store alone, for some 50 yields per write.
  if (watchers_ < kMaxWatchers) {
    ++watchers_;
    lock.unlock();
    const auto give_up = std::chrono::steady_clock::now() + kWatchBeforeSleeping;
    while (batches_done_.load(std::memory_order_acquire) == seen &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
    lock.lock();
    --watchers_;
  }
  finished_.wait(lock, [&] { return batches_done_.load(std::memory_order_relaxed) != seen; });
}

void GroupCommit::Notice(const SqliteError& error) {
  if (health_ != nullptr) health_->Notice(error);
}

void GroupCommit::RunBatch(const std::vector<Pending*>& batch) {
  Connection& db = *writer_;
  // A store that refuses writes already refuses this batch before any work; whether its
  // files are still in place is asked once, before the commit.
  if (health_ != nullptr) {
    const Status allowed = health_->Refusal();
    if (!allowed.ok()) {
      for (Pending* pending : batch) pending->result = allowed;
      return;
    }
  }
  // A write alone needs no savepoint: when it fails the transaction, which holds nothing
  // else, is rolled back instead of committed.
  const bool alone = batch.size() == 1;
  try {
    WriteTransaction transaction(db);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      Pending& pending = *batch[i];
      if (!alone) Step(db, "SAVEPOINT item_write");
      try {
        pending.result = (*pending.write)(db);
      } catch (const SqliteError& e) {
        Notice(e);
        pending.result = StoreError(e.what());
      } catch (const std::bad_alloc&) {
        pending.result = OutOfMemory();
      } catch (const std::exception& e) {
        pending.result = StoreError(e.what());
      }
      if (sqlite3_get_autocommit(db.raw()) != 0) {
        // The failure ended the whole transaction: the writes before it are undone too.
        for (std::size_t j = 0; j < batch.size(); ++j) {
          if (j != i) batch[j]->result = StoreError("the transaction was rolled back");
        }
        return;
      }
      if (alone) {
        if (!pending.result.ok()) return;  // the transaction's end rolls it back
        continue;
      }
      if (!pending.result.ok()) Step(db, "ROLLBACK TO item_write");
      Step(db, "RELEASE item_write");
    }
    // At the last moment: a file removed or replaced while the batch ran must fail it, not
    // take its writes to be lost.
    if (health_ != nullptr) {
      const Status allowed = health_->CheckBeforeWrite(db);
      if (!allowed.ok()) {
        for (Pending* pending : batch) pending->result = allowed;
        return;
      }
    }
    transaction.Commit();
  } catch (const SqliteError& e) {
    Notice(e);
    for (Pending* pending : batch) {
      if (pending->result.ok()) pending->result = StoreError(e.what());
    }
  } catch (const std::exception& e) {
    for (Pending* pending : batch) {
      if (pending->result.ok()) pending->result = StoreError(e.what());
    }
  }
}

}  // namespace dvksvc
