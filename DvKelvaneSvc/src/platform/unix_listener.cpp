#include "platform/unix_listener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sdswire/unix_socket_address.h"

namespace dvksvc {
namespace {

constexpr int kActivatedFd = 3;  // SD_LISTEN_FDS_START

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

int ListenAbstract(const std::string& name, std::string& error) {
  sockaddr_un address;
  socklen_t length;
  if (!sdswire::AbstractSocketAddress(name, &address, &length)) {
    error = "the endpoint name must have 1 to " + std::to_string(sdswire::kMaxAbstractNameBytes) +
            " bytes";
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = Errno("socket");
    return -1;
  }
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    error = errno == EADDRINUSE ? "another process listens on @" + name : Errno("bind @" + name);
    close(fd);
    return -1;
  }
  if (listen(fd, SOMAXCONN) != 0) {
    error = Errno("listen");
    close(fd);
    return -1;
  }
  return fd;
}

int TakeActivatedSocket(std::string& error) {
  error.clear();
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  if (pid == nullptr || fds == nullptr) return -1;
  if (std::strtol(pid, nullptr, 10) != static_cast<long>(getpid())) return -1;
  const long count = std::strtol(fds, nullptr, 10);
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  if (count < 1) return -1;
  struct stat status {};
  int accepting = 0;
  socklen_t size = sizeof accepting;
  if (fstat(kActivatedFd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
      getsockopt(kActivatedFd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0 ||
      accepting == 0) {
    error = "the descriptor handed over by socket activation is not a listening socket";
    return -1;
  }
  fcntl(kActivatedFd, F_SETFD, FD_CLOEXEC);
  return kActivatedFd;
}

void PokeListener(int listener) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
  const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  close(fd);
}

}  // namespace dvksvc
