/*
 * Writes stamped lines to the sink and gathers connections that sent no request into a periodic
 * count. Two mutexes are used, taken in one order: count_mutex_ first, then mutex_ inside Write.
 */
#include "server/service_log.h"

#include <chrono>
#include <ctime>
#include <string>

namespace dvksvc {

void ServiceLog::Write(const char* kind, const std::string& line) {
  if (sink_ == nullptr) return;
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // Held over print and flush, so that lines from different threads do not mix.
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(sink_, "%s DvKelvaneSvc: %s%s\n", stamp, kind, line.c_str());
  std::fflush(sink_);
}

void ServiceLog::ClosedWithoutRequest(std::chrono::steady_clock::time_point now) {
  if (!verbose_) return;
  std::lock_guard<std::mutex> lock(count_mutex_);
  ++unrequested_;
  // The first close is written at once; with others at 0.2, 0.5 and 1.1 seconds after it, the last
  // writes "3 connections".
  if (counted_ && now - last_count_ < kCountEvery) return;
  WriteUnrequestedLocked();
  counted_ = true;
  last_count_ = now;
}

void ServiceLog::FlushCounts() {
  std::lock_guard<std::mutex> lock(count_mutex_);
  if (unrequested_ > 0) WriteUnrequestedLocked();
}

void ServiceLog::WriteUnrequestedLocked() {
  Write("", std::to_string(unrequested_) + (unrequested_ == 1 ? " connection" : " connections") +
                " closed without a request");
  unrequested_ = 0;
}

}  // namespace dvksvc
