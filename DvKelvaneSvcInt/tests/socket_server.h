// A real server on a private abstract Unix socket, for tests of the Linux transport: it
// accepts connections on a thread of its own and hands each to a handler.
#ifndef DVKELVANESVCINT_TESTS_SOCKET_SERVER_H
#define DVKELVANESVCINT_TESTS_SOCKET_SERVER_H

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "dvk_test/service_process.h"
#include "sdswire/endpoint.h"
#include "sdswire/json_frame.h"

namespace dvk_test {

inline std::string PipeNameOf(const std::string& socket_name) {
  return sdswire::kPipePrefix + socket_name;
}

// Binds and listens on the abstract socket name; returns the listening descriptor.
inline int ListenAbstract(const std::string& name, int backlog) {
  const int fd = ListenOn(name, backlog);
  if (fd < 0) throw std::runtime_error("cannot listen on " + name);
  return fd;
}

// Reads one request: until the bytes hold one complete JSON value or the peer stops.
inline std::string ReadRequest(int fd) {
  std::string request;
  sdswire::JsonFrameScanner scanner;
  char buffer[4096];
  while (scanner.status() == sdswire::JsonFrameScanner::Status::kIncomplete) {
    const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
    if (count <= 0) break;
    request.append(buffer, static_cast<std::size_t>(count));
    scanner.Feed(std::string_view(buffer, static_cast<std::size_t>(count)));
  }
  return request;
}

inline void SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return;
    sent += static_cast<std::size_t>(count);
  }
}

class SocketServer {
 public:
  using Handler = std::function<void(int fd)>;

  // Serves every connection on the private socket name with handler, which must not close
  // the descriptor; the server closes it afterwards.
  SocketServer(const std::string& purpose, Handler handler)
      : name_(PrivateEndpoint(purpose)), listen_fd_(ListenAbstract(name_, 16)) {
    thread_ = std::thread([this, handler] {
      for (;;) {
        pollfd wait{listen_fd_, POLLIN, 0};
        if (::poll(&wait, 1, 50) < 0 || stop_) break;
        if ((wait.revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        handler(fd);
        ::close(fd);
      }
    });
  }
  ~SocketServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
  }
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  const std::string& name() const { return name_; }
  std::string pipe_name() const { return PipeNameOf(name_); }
  int connections() const { return connections_; }

 private:
  std::string name_;
  int listen_fd_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace dvk_test

#endif  // DVKELVANESVCINT_TESTS_SOCKET_SERVER_H
