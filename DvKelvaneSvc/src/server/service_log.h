// The service's diagnostics: one line per start, stop and error, and with verbose one line
// per request and a count of the connections that sent none. Lines go to one sink (stderr,
// or a file for the Windows service).
#ifndef DVKELVANESVC_SERVER_SERVICE_LOG_H
#define DVKELVANESVC_SERVER_SERVICE_LOG_H

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

namespace dvksvc {

class ServiceLog {
 public:
  // Writes to sink, which must stay open while the log is used; null writes nothing.
  explicit ServiceLog(std::FILE* sink, bool verbose = false) : sink_(sink), verbose_(verbose) {}

  bool verbose() const { return verbose_; }
  void Info(const std::string& line) { Write("", line); }
  void Error(const std::string& line) { Write("error: ", line); }
  // Written only when verbose.
  void Request(const std::string& line) {
    if (verbose_) Write("", line);
  }
  // Verbose: a connection ended at now without a request. Counted, not a line each: the
  // count is written at most once a second ("3 connections closed without a request"),
  // and what is left of it when the server stops by FlushCounts().
  void ClosedWithoutRequest(
      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  void FlushCounts();

 private:
  void Write(const char* kind, const std::string& line);
  void WriteUnrequestedLocked();

  static constexpr std::chrono::seconds kCountEvery{1};

  std::mutex mutex_;
  std::FILE* sink_;
  bool verbose_;
  std::mutex count_mutex_;
  std::size_t unrequested_ = 0;  // guarded by count_mutex_: not written yet
  bool counted_ = false;         // guarded by count_mutex_: a count was written
  std::chrono::steady_clock::time_point last_count_{};  // guarded by count_mutex_
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_SERVICE_LOG_H
