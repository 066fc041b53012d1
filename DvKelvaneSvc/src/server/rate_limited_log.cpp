/*
 * Counts every error under the mutex and writes the newest text with the count once every_ has
 * passed since the last line.
 */
#include "server/rate_limited_log.h"

namespace dvksvc {

void RateLimitedLog::Note(const std::string& error, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++unlogged_;
  if (logged_ && now - last_line_ < every_) return;
  log_.Error(unlogged_ == 1 ? error : error + " (" + std::to_string(unlogged_) + " times)");
  logged_ = true;
  last_line_ = now;
  unlogged_ = 0;
}

}  // namespace dvksvc
