#include "platform/posix/abstract_socket.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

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

namespace {

// The bound of a blocking connect to a full backlog; the kernel rounds it up to whole clock
// ticks, and it goes on bounding each later send that finds no room at all.
bool SetSendTimeout(int fd, std::chrono::microseconds bound) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(bound.count() / 1000000);
  value.tv_usec = static_cast<suseconds_t>(bound.count() % 1000000);
  if (value.tv_sec == 0 && value.tv_usec == 0) value.tv_usec = 1;  // zero would be no bound
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value)) == 0;
}

// One blocking connect that waits for room in a full backlog until deadline: the kernel
// wakes it as soon as the listener takes a connection off its queue.
ErrorCode ConnectUntil(const std::string& pipe_name, std::chrono::steady_clock::time_point deadline,
                       int* fd) {
  sockaddr_un address;
  socklen_t length;
  if (!AbstractSocketAddress(pipe_name, &address, &length)) return kErrorInvalidName;
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) return ConnectError(errno);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!SetSendTimeout(socket_fd, std::max(left, std::chrono::microseconds(0)))) break;
    if (::connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      *fd = socket_fd;
      return kErrorSuccess;
    }
    if (errno != EINTR) break;  // a signal: the socket is still unconnected, so again
  }
  const int error_number = errno;
  ::close(socket_fd);
  return ConnectError(error_number);
}

}  // namespace

ErrorCode ConnectToPipe(const std::string& pipe_name, int* fd) {
  return ConnectUntil(pipe_name, std::chrono::steady_clock::now(), fd);
}

ErrorCode ConnectWhenFree(const std::string& pipe_name, std::uint32_t timeout_ms, int* fd) {
  const ErrorCode result = ConnectUntil(
      pipe_name, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms), fd);
  return result == kErrorPipeBusy ? kErrorSemTimeout : result;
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

// The socket is blocking: a send or receive is one call on the common path, without a poll
// before it. A send that found no room for the whole of the connect's bound waits on in
// poll, so that a write is never cut short by that bound.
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

namespace {

ErrorCode Receive(int fd, char* buffer, std::uint32_t size, int flags, std::uint32_t* received) {
  *received = 0;
  for (;;) {
    const ssize_t count = ::recv(fd, buffer, size, flags);
    if (count > 0) {
      *received = static_cast<std::uint32_t>(count);
      return kErrorSuccess;
    }
    if (count == 0) return kErrorBrokenPipe;  // the peer closed its end
    if (errno == EAGAIN && (flags & MSG_DONTWAIT) != 0) return kErrorNoData;
    if (errno != EINTR) return StreamError(errno);
  }
}

}  // namespace

// No receive bound is set: a reply may take the service as long as its query does.
ErrorCode ReceiveSome(int fd, char* buffer, std::uint32_t size, std::uint32_t* received) {
  return Receive(fd, buffer, size, 0, received);
}

// One recv with MSG_DONTWAIT rather than a poll with no wait: the two cost about the same
// when nothing is there, and when the bytes or the close are, poll would need the recv too.
ErrorCode ReceiveSomeIfReady(int fd, char* buffer, std::uint32_t size, std::uint32_t* received) {
  return Receive(fd, buffer, size, MSG_DONTWAIT, received);
}

}  // namespace posix
}  // namespace platform
}  // namespace DRVL_SDS
