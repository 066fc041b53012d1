// Whether the store may still be written. A store file removed or replaced under the
// running service, or found damaged, ends writing until the service restarts: a write
// then would be answered "SUCCESS" and be lost, or spread the damage. The fault is
// reported once, for the log.
#ifndef DVKELVANESVC_STORE_STORE_HEALTH_H
#define DVKELVANESVC_STORE_STORE_HEALTH_H

#include <atomic>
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

  // Ok while writes may go on, else "STORE_ERROR" saying why. Asks writer's file whether
  // it is still the one at the store's path (a stat call; always so on Windows, where an
  // open database file cannot be removed or replaced).
  Status CheckBeforeWrite(Connection& writer);

  // Looks at an error that any connection met: one that means damage refuses writes.
  void Notice(const SqliteError& error);

 private:
  void Fail(const std::string& reason);

  const std::string path_;
  const FaultReport report_;
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::string reason_;  // under mutex_, set once
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_STORE_HEALTH_H
