#include "store/store_health.h"

#include <utility>

#include "store/store_schema.h"

namespace dvksvc {

StoreHealth::StoreHealth(std::string path, FaultReport report)
    : path_(std::move(path)), report_(std::move(report)) {}

Status StoreHealth::CheckBeforeWrite(Connection& writer) {
  if (!failed_.load(std::memory_order_acquire)) {
    int moved = 0;
    if (sqlite3_file_control(writer.raw(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
        moved != 0) {
      Fail("was removed or replaced while the service runs");
    }
  }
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
    if (failed_.load(std::memory_order_relaxed)) return;
    reason_ = reason;
    failed_.store(true, std::memory_order_release);
  }
  if (report_) report_("the store " + path_ + " " + reason + ": writes are refused from now on");
}

}  // namespace dvksvc
