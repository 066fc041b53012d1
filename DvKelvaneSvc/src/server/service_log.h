// The service's diagnostics: one line per start, stop and error, and with verbose one line
// per request. Lines go to one sink (stderr, or a file for the Windows service).
#ifndef DVKELVANESVC_SERVER_SERVICE_LOG_H
#define DVKELVANESVC_SERVER_SERVICE_LOG_H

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

 private:
  void Write(const char* kind, const std::string& line);

  std::mutex mutex_;
  std::FILE* sink_;
  bool verbose_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_SERVICE_LOG_H
