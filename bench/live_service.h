// The real service for benchmarks: started from its release binary on a private endpoint
// with a store of its own, and the bare client exchange that sets the floor beside it.
#ifndef DVKELVANE_BENCH_LIVE_SERVICE_H
#define DVKELVANE_BENCH_LIVE_SERVICE_H

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "store/item_store.h"

namespace bench {

// The bytes of the library's VERSION request.
constexpr char kVersionRequest[] = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})";

inline sockaddr_un AbstractAddress(const std::string& name, socklen_t* length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

inline std::string UniqueName(const std::string& what) {
  return "DvKelvaneBench-" + what + "-" + std::to_string(getpid());
}

// One bare exchange as a client of a service with a new connection per request: connect,
// write the VERSION request, read to the end, close. True when a reply came.
inline bool BareExchange(const std::string& name) {
  socklen_t length = 0;
  const sockaddr_un address = AbstractAddress(name, &length);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return false;
  }
  send(fd, kVersionRequest, sizeof kVersionRequest - 1, MSG_NOSIGNAL);
  char buffer[4096];
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  close(fd);
  return total > 0;
}

// The real service on a private endpoint and a store of its own, alive until destroyed.
class LiveService {
 public:
  // fill runs on the store before the service opens it. DVK_BENCH_SERVICE names another
  // build of the service, to compare with.
  LiveService(const std::string& what, const std::function<void(dvksvc::ItemStore&)>& fill,
              const std::string& service_exe)
      : endpoint_(UniqueName(what)) {
    folder_ = std::filesystem::temp_directory_path() / endpoint_;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const std::string store = (folder_ / "store.db").string();
    if (fill) {
      dvksvc::ItemStore items(dvksvc::StoreOptions{store});
      fill(items);
    }
    const char* other = std::getenv("DVK_BENCH_SERVICE");
    std::vector<std::string> arguments = {other != nullptr ? other : service_exe, "--store", store,
                                          "--endpoint", endpoint_};
    service_.Start(std::move(arguments), false);
    for (int i = 0; i < 2000 && !BareExchange(endpoint_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~LiveService() {
    service_.Stop();
    std::filesystem::remove_all(folder_);
  }
  LiveService(const LiveService&) = delete;
  LiveService& operator=(const LiveService&) = delete;

  // The name the library is pointed at (SetPipeNameForTesting).
  std::string pipe_name() const { return "\\\\.\\pipe\\" + endpoint_; }
  std::string store_file() const { return (folder_ / "store.db").string(); }
  // The service's resident memory, in KiB.
  long ResidentKiB() const { return StatusKiB("VmRSS:"); }
  // The most resident memory the service has had, in KiB.
  long PeakResidentKiB() const { return StatusKiB("VmHWM:"); }
  const std::string& endpoint() const { return endpoint_; }

 private:
  long StatusKiB(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(service_.pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    }
    return -1;
  }

  std::string endpoint_;
  std::filesystem::path folder_;
  ChildProcess service_;
};

}  // namespace bench

#endif  // DVKELVANE_BENCH_LIVE_SERVICE_H
