/*
 * Latches the store's first fault and refuses writes from then on. CheckBeforeWrite looks for a
 * moved file or log, Notice for corruption; both go through Fail, which sets failed_, and Refusal
 * turns that into the answer. Nothing here clears failed_.
 */
#include "store/store_health.h"

#include <utility>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "store/store_schema.h"

namespace dvksvc {

// path_ is declared before log_path_, so it is already set when log_path_ is built from it.
StoreHealth::StoreHealth(std::string path, FaultReport report)
    : path_(std::move(path)), log_path_(path_ + "-wal"), report_(std::move(report)) {}

void StoreHealth::WatchLog() {
#if !defined(_WIN32)
  struct stat status {};
  // Without a log here log_watched_ stays false, and LogMoved then reports no move.
  if (stat(log_path_.c_str(), &status) != 0) return;
  log_device_ = static_cast<std::uint64_t>(status.st_dev);
  log_inode_ = static_cast<std::uint64_t>(status.st_ino);
  log_watched_ = true;
#endif
}

bool StoreHealth::LogMoved() const {
#if defined(_WIN32)
  return false;
#else
  if (!log_watched_) return false;
  struct stat status {};
  return stat(log_path_.c_str(), &status) != 0 ||
         static_cast<std::uint64_t>(status.st_dev) != log_device_ ||
         static_cast<std::uint64_t>(status.st_ino) != log_inode_;
#endif
}

Status StoreHealth::CheckBeforeWrite(Connection& writer) {
  if (!failed_.load(std::memory_order_acquire)) {
    int moved = 0;
    // A failed query counts as not moved, and the log is checked next.
    if (sqlite3_file_control(writer.raw(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
        moved != 0) {
      Fail("was removed or replaced while the service runs");
    } else if (LogMoved()) {
      // The log holds every write not yet copied into the store file: the writes that go to
      // a log removed are lost when the service ends.
      Fail("lost its write-ahead log " + log_path_ +
           ", which was removed or replaced while the service runs");
    }
  }
  return Refusal();
}

Status StoreHealth::Refusal() {
  if (!failed_.load(std::memory_order_acquire)) return Status::Ok();
  std::lock_guard<std::mutex> lock(mutex_);
  return Status::Error(ErrorCode::kStoreError, "writes refused: the store " + path_ + " " +
                                                   reason_ + "; restart the service");
}

void StoreHealth::Notice(const SqliteError& error) {
  if (IsCorruption(error.code())) Fail(std::string("is damaged (") + error.what() + ")");
}

void StoreHealth::Fail(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first fault wins: reason_ is never rewritten, and report_ runs once.
    if (failed_.load(std::memory_order_relaxed)) return;
    reason_ = reason;
    failed_.store(true, std::memory_order_release);
  }
  // Called after the lock is released, so a report that calls Refusal cannot deadlock on mutex_.
  if (report_) report_("the store " + path_ + " " + reason + ": writes are refused from now on");
}

}  // namespace dvksvc
