// Whether the store may still be written. A store file or write-ahead log removed or
// replaced under the running service, or a store found damaged, ends writing until the
// service restarts: a write then would be answered "SUCCESS" and be lost, or spread the
// damage. The fault is reported once, for the log.
#ifndef DVKELVANESVC_STORE_STORE_HEALTH_H
#define DVKELVANESVC_STORE_STORE_HEALTH_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "sqlite/sqlite_db.h"
#include "store/status.h"

namespace dvksvc {

// Receives one line that says what went wrong with the store.
using FaultReport = std::function<void(const std::string& message)>;

class StoreHealth {
 public:
  // path names the file in messages; report may be empty.
  StoreHealth(std::string path, FaultReport report);

  // Takes the write-ahead log now at the store's path + "-wal" as the store's own; it is
  // watched from then on. Call once the store is in WAL mode and written.
  void WatchLog();

  // Ok while writes may go on, else "STORE_ERROR" saying why. Asks writer's file whether
  // it is still the one at the store's path, and whether the log watched is still there
  // (stat calls; always so on Windows, where an open file cannot be removed or replaced).
  Status CheckBeforeWrite(Connection& writer);
  // "STORE_ERROR" as above once writes are refused, else ok; asks nothing of the files.
  Status Refusal();

  // Looks at an error that any connection met: one that means damage refuses writes.
  void Notice(const SqliteError& error);

 private:
  void Fail(const std::string& reason);
  // True when the log watched is no longer the file at its path.
  bool LogMoved() const;

  const std::string path_;
  const std::string log_path_;
  // The log's identity; log_watched_ is set once, before any write.
  bool log_watched_ = false;
  std::uint64_t log_device_ = 0;
  std::uint64_t log_inode_ = 0;
  const FaultReport report_;
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::string reason_;  // under mutex_, set once
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_STORE_HEALTH_H
