#include "live_service.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "sdswire/endpoint.h"

namespace dvkelvane_test {
namespace {

using sdswire::kEndpointName;

bool EndpointAccepts() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, kEndpointName, sizeof kEndpointName - 1);
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + sizeof kEndpointName - 1);
  const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  close(fd);
  return accepted;
}

}  // namespace

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// Without root, a user namespace in which this user is root may hold the network namespace.
bool EnterUserAndNetworkNamespaces() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  return WriteProcFile("/proc/self/setgroups", "deny") &&
         WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace

bool EnterPrivateNetwork() {
  static const bool entered = unshare(CLONE_NEWNET) == 0 || EnterUserAndNetworkNamespaces();
  return entered;
}

bool HaveServiceBinary() {
#ifdef DVKELVANESVC_EXE
  return access(DVKELVANESVC_EXE, X_OK) == 0;
#else
  return false;
#endif
}

LiveService::LiveService(const std::string& storePath, const std::string& logPath) {
#ifdef DVKELVANESVC_EXE
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The service must not outlive a test that crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    execl(DVKELVANESVC_EXE, DVKELVANESVC_EXE, "--store", storePath.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
#else
  (void)storePath;
  (void)logPath;
#endif
}

LiveService::~LiveService() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool LiveService::WaitUntilListening() {
  if (pid_ <= 0) return false;
  for (int i = 0; i < 1000; ++i) {
    if (EndpointAccepts()) return true;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace dvkelvane_test
