// An error that may repeat many times a second (accept() at the descriptor limit) logged at
// most once a second, with the count of times it came since the last line. Safe from any
// thread.
#ifndef DVKELVANESVC_SERVER_RATE_LIMITED_LOG_H
#define DVKELVANESVC_SERVER_RATE_LIMITED_LOG_H

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "server/service_log.h"

namespace dvksvc {

class RateLimitedLog {
 public:
  using Clock = std::chrono::steady_clock;

  // REQUIRES: log outlives this.
  explicit RateLimitedLog(ServiceLog& log, Clock::duration every = std::chrono::seconds(1))
      : log_(log), every_(every) {}

  // The error happened at now: logged when no line was written within the last period.
  void Note(const std::string& error, Clock::time_point now = Clock::now());

 private:
  ServiceLog& log_;
  const Clock::duration every_;
  std::mutex mutex_;
  Clock::time_point last_line_{};  // guarded by mutex_
  bool logged_ = false;            // guarded by mutex_: a line was written
  std::size_t unlogged_ = 0;       // guarded by mutex_: times since the last line
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_RATE_LIMITED_LOG_H
