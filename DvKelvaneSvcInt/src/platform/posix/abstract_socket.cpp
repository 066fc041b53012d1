#include "platform/posix/abstract_socket.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include "sdswire/endpoint.h"
#include "sdswire/unix_socket_address.h"

namespace DRVL_SDS {
namespace platform {
namespace posix {
namespace {

ErrorCode ConnectError(int error_number) {
  switch (error_number) {
    case EAGAIN:
      return kErrorPipeBusy;
    case ECONNREFUSED:
    case ENOENT:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return kErrorNotEnoughMemory;
    default:
      return kErrorGenFailure;
  }
}

}  // namespace

bool AbstractSocketAddress(const std::string& pipe_name, sockaddr_un* address, socklen_t* length) {
  std::string_view name;
  return sdswire::EndpointNameOfPipe(pipe_name, &name) &&
         sdswire::AbstractSocketAddress(name, address, length);
}

ErrorCode ConnectToPipe(const std::string& pipe_name, int* fd) {
  sockaddr_un address;
  socklen_t length;
  if (!AbstractSocketAddress(pipe_name, &address, &length)) return kErrorInvalidName;
  // Non-blocking, so that a full backlog answers EAGAIN at once instead of waiting.
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket_fd < 0) return ConnectError(errno);
  int result;
  do {
    result = ::connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), length);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error_number = errno;
    ::close(socket_fd);
    return ConnectError(error_number);
  }
  *fd = socket_fd;
  return kErrorSuccess;
}

ErrorCode ConnectWhenFree(const std::string& pipe_name, std::uint32_t timeout_ms, int* fd) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::chrono::microseconds pause(500);
  for (;;) {
    const ErrorCode result = ConnectToPipe(pipe_name, fd);
    if (result != kErrorPipeBusy) return result;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return kErrorSemTimeout;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
}

namespace {

ErrorCode StreamError(int error_number) {
  switch (error_number) {
    case EPIPE:
    case ECONNRESET:
      return kErrorBrokenPipe;
    case EBADF:
    case ENOTSOCK:
      return kErrorInvalidHandle;
    case ENOMEM:
    case ENOBUFS:
      return kErrorNotEnoughMemory;
    default:
      return kErrorGenFailure;
  }
}

// Waits until fd is ready for events, or has failed or hung up.
ErrorCode WaitFor(int fd, short events) {
  pollfd wait{fd, events, 0};
  while (::poll(&wait, 1, -1) < 0) {
    if (errno != EINTR) return StreamError(errno);
  }
  return kErrorSuccess;
}

}  // namespace

// The socket stays non-blocking after the connect: a poll before the read costs what
// making it blocking would, and the request goes out one call sooner after the connect,
// often before the server has gone to sleep waiting for it.
ErrorCode SendSome(int fd, const char* data, std::uint32_t size, std::uint32_t* sent) {
  for (;;) {
    const ssize_t count = ::send(fd, data, size, MSG_NOSIGNAL);
    if (count >= 0) {
      *sent = static_cast<std::uint32_t>(count);
      return kErrorSuccess;
    }
    if (errno == EAGAIN) {
      const ErrorCode result = WaitFor(fd, POLLOUT);
      if (result != kErrorSuccess) return result;
    } else if (errno != EINTR) {
      return StreamError(errno);
    }
  }
}

ErrorCode ReceiveSome(int fd, char* buffer, std::uint32_t size, std::uint32_t* received) {
  *received = 0;
  for (;;) {
    const ErrorCode result = WaitFor(fd, POLLIN);
    if (result != kErrorSuccess) return result;
    const ssize_t count = ::recv(fd, buffer, size, 0);
    if (count > 0) {
      *received = static_cast<std::uint32_t>(count);
      return kErrorSuccess;
    }
    if (count == 0) return kErrorBrokenPipe;  // the peer closed its end
    if (errno != EAGAIN && errno != EINTR) return StreamError(errno);
  }
}

}  // namespace posix
}  // namespace platform
}  // namespace DRVL_SDS
