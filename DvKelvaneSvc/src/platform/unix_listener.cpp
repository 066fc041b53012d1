/*
 * Obtains the descriptor that the service accepts connections on, either by binding an abstract
 * name or by adopting descriptor 3 from socket activation, and can wake a thread blocked on it.
 * Both ways set listener to -1 first and fill it in only on success, so a caller can tell "none
 * handed over" (OK with -1) from a failure. The caller owns the descriptor it receives.
 */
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

// Reads errno, so it must be called before any other call that may change it.
Status SystemError(const std::string& what) {
  return Status::Error(ErrorCode::kStoreError, what + ": " + std::strerror(errno));
}

}  // namespace

Status ListenAbstract(const std::string& name, int& listener) {
  listener = -1;
  sockaddr_un address;
  socklen_t length;
  if (!sdswire::AbstractSocketAddress(name, &address, &length)) {
    return Status::Error(ErrorCode::kBadValue, "the endpoint name must have 1 to " +
                                                   std::to_string(sdswire::kMaxAbstractNameBytes) +
                                                   " bytes");
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SystemError("socket");
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    // The status is built before close(), which may overwrite errno.
    const Status failed = errno == EADDRINUSE ? Status::Error(ErrorCode::kStoreError,
                                                              "another process listens on @" + name)
                                              : SystemError("bind @" + name);
    close(fd);
    return failed;
  }
  if (listen(fd, SOMAXCONN) != 0) {
    const Status failed = SystemError("listen");
    close(fd);
    return failed;
  }
  listener = fd;
  return Status::Ok();
}

Status TakeActivatedSocket(int& listener) {
  listener = -1;
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  if (pid == nullptr || fds == nullptr) return Status::Ok();
  // The variables may be inherited from a parent process. If LISTEN_PID is 100 and this process is
  // 101, the descriptors were meant for another process, and the variables are left as they are.
  if (std::strtol(pid, nullptr, 10) != static_cast<long>(getpid())) return Status::Ok();
  const long count = std::strtol(fds, nullptr, 10);
  // Cleared before the descriptor is checked, so that child processes do not inherit them even
  // when the check fails.
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  if (count < 1) return Status::Ok();
  struct stat status {};
  int accepting = 0;
  socklen_t size = sizeof accepting;
  // Descriptor 3 must be open, be a socket, and already be in the listening state, which
  // SO_ACCEPTCONN reports as nonzero.
  if (fstat(kActivatedFd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
      getsockopt(kActivatedFd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0 ||
      accepting == 0) {
    return Status::Error(ErrorCode::kStoreError,
                         "the descriptor handed over by socket activation is not a listening "
                         "socket");
  }
  // A descriptor that came through exec has no close-on-exec flag, so it is set here, as
  // ListenAbstract does at creation.
  fcntl(kActivatedFd, F_SETFD, FD_CLOEXEC);
  listener = kActivatedFd;
  return Status::Ok();
}

void PokeListener(int listener) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
  // Non-blocking, so that a full backlog cannot hold up the caller; in that case the queued
  // connections wake the acceptors anyway.
  const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  close(fd);
}

}  // namespace dvksvc
