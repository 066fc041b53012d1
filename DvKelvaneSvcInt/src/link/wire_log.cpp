#include "link/wire_log.h"

#include <cstdio>
#include <mutex>

namespace DRVL_SDS {
namespace link {
namespace {

// Written without a lock: the contract is that it is set before exchanges run elsewhere.
std::string& LogFilePath() {
  static std::string path;  // empty at load, destroyed at unload
  return path;
}

// Held while one exchange is appended, so that its two lines stay together when several
// threads exchange at once: a reader finds the reply to a request on the line after it.
std::mutex& AppendLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

const char* const kCommunicateFailed = "Communicate failed!!!";

void SetLogFilePath(const std::string& path) { LogFilePath() = path; }

void ResetLogFilePath() { LogFilePath().clear(); }

void AppendWireLog(const std::string& request, const std::string& reply) {
  const std::string& path = LogFilePath();
  if (path.empty()) return;
  std::string lines;
  lines.reserve(request.size() + reply.size() + 14);
  lines.append("SDK S:").append(request).append(1, '\n');
  lines.append("SDK R:").append(reply).append(1, '\n');
  std::lock_guard<std::mutex> hold(AppendLock());
  // "ab": created if missing, every write at the end, no line-feed translation; fopen
  // takes no share lock, so other readers and writers are not excluded.
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return;
  std::fwrite(lines.data(), 1, lines.size(), file);
  std::fclose(file);
}

}  // namespace link
}  // namespace DRVL_SDS
