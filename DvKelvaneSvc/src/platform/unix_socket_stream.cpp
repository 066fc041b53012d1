#include "platform/unix_socket_stream.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace dvksvc {

UnixSocketStream::~UnixSocketStream() { close(fd_); }

bool UnixSocketStream::SetTimeout(int option, Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(left / 1000000);
  timeout.tv_usec = static_cast<suseconds_t>(left % 1000000);
  return setsockopt(fd_, SOL_SOCKET, option, &timeout, sizeof timeout) == 0;
}

// Blocking calls bounded by the socket's own timeouts: a thread that sleeps in recv() is
// woken straight into its read, one turn of the scheduler earlier than one that sleeps in
// poll() and then reads.
ClientStream::ReadResult UnixSocketStream::Read(char* buffer, std::size_t capacity,
                                                std::size_t& got, Clock::time_point deadline) {
  for (;;) {
    if (!SetTimeout(SO_RCVTIMEO, deadline)) return ReadResult::kTimeout;
    const ssize_t n = recv(fd_, buffer, capacity, 0);
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      return ReadResult::kData;
    }
    if (n == 0) return ReadResult::kEnd;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;  // deadline next
    return ReadResult::kError;
  }
}

bool UnixSocketStream::WriteAll(const std::string& bytes, Clock::time_point deadline) {
  std::size_t sent = 0;
  int flags = MSG_NOSIGNAL | MSG_DONTWAIT;  // a reply mostly fits the socket's buffer at once
  while (sent < bytes.size()) {
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, flags);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The client reads slowly: wait for room, within the deadline.
      if (!SetTimeout(SO_SNDTIMEO, deadline)) return false;
      flags = MSG_NOSIGNAL;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace dvksvc
