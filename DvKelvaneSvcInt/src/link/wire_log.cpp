#include "link/wire_log.h"

#include <cstdio>

namespace DRVL_SDS {
namespace link {
namespace {

// Written without a lock: the contract is that it is set before exchanges run elsewhere.
std::string& LogFilePath() {
  static std::string path;  // empty at load, destroyed at unload
  return path;
}

void WriteLine(std::FILE* file, const char* prefix, const std::string& text) {
  std::fputs(prefix, file);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

}  // namespace

const char* const kCommunicateFailed = "Communicate failed!!!";

void SetLogFilePath(const std::string& path) { LogFilePath() = path; }

void ResetLogFilePath() { LogFilePath().clear(); }

void AppendWireLog(const std::string& request, const std::string& reply) {
  const std::string& path = LogFilePath();
  if (path.empty()) return;
  // "ab": created if missing, every write at the end, no line-feed translation; fopen
  // takes no share lock, so other readers and writers are not excluded.
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return;
  WriteLine(file, "SDK S:", request);
  WriteLine(file, "SDK R:", reply);
  std::fclose(file);
}

}  // namespace link
}  // namespace DRVL_SDS
