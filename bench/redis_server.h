// A redis-server of the benchmark's own, to compare the round trip with another local server:
// a child process on a private Unix socket in a fresh temporary folder or on a free TCP port
// of 127.0.0.1, with nothing written to disk, stopped when the object goes and when the
// benchmark process dies. The system's own redis-server, if one runs, is never touched.
#ifndef DVKELVANE_BENCH_REDIS_SERVER_H
#define DVKELVANE_BENCH_REDIS_SERVER_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "live_service.h"

namespace bench {

enum class RedisTransport { kUnix, kTcp };

// The path of the redis-server program on PATH, or empty when it is not installed.
inline std::string FindRedisServer() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string program = folder + "/redis-server";
    if (!folder.empty() && access(program.c_str(), X_OK) == 0) return program;
  }
  return {};
}

class RedisServer {
 public:
  // Starts redis-server and waits up to 10 s for its PONG; error() says what went wrong.
  explicit RedisServer(RedisTransport transport) : transport_(transport) {
    const std::string program = FindRedisServer();
    if (program.empty()) {
      error_ = "redis-server is not installed (scripts/install-deps.sh installs it)";
      return;
    }
    folder_ = std::filesystem::temp_directory_path() /
              UniqueName(transport == RedisTransport::kUnix ? "redis-unix" : "redis-tcp");
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    socket_path_ = (folder_ / "redis.sock").string();
    if (transport == RedisTransport::kTcp && (port_ = FreeLoopbackPort()) == 0) {
      error_ = "no free TCP port on 127.0.0.1";
      return;
    }
    // No persistence and no configuration file; port 0 turns TCP off.
    std::vector<std::pair<std::string, std::string>> options = {
        {"--port", std::to_string(port_)},
        {"--bind", "127.0.0.1"},
        {"--save", ""},
        {"--appendonly", "no"},
        {"--dir", folder_.string()},
        {"--logfile", (folder_ / "redis.log").string()},
    };
    if (transport == RedisTransport::kUnix) {
      options.insert(options.end(), {{"--unixsocket", socket_path_}, {"--unixsocketperm", "700"}});
    }
    std::vector<std::string> arguments = {program};
    for (const auto& [option, value] : options) arguments.insert(arguments.end(), {option, value});
    server_.Start(std::move(arguments), true);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!PingBlocking()) {
      if (server_.Ended()) {
        error_ = "redis-server exited at start: " + LastLogLine();
        return;
      }
      if (std::chrono::steady_clock::now() > give_up) {
        error_ = "redis-server did not answer PING within 10 s";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~RedisServer() {
    if (epoll_ >= 0) close(epoll_);
    server_.Stop();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  // Empty while the server answers.
  const std::string& error() const { return error_; }

  // One request as redis-benchmark -k 0 makes it with one client, system call for system
  // call: a new non-blocking connection, a wait in epoll to write, the PING command, a wait to
  // read, the whole "+PONG\r\n", its event registrations dropped, close (14 calls, where
  // the bare loop makes 5; redis-benchmark opens the next connection just before this close).
  // One thread at a time. True when that reply came.
  bool PingAsRedisBenchmark() const {
    const int fd = Connect(true);
    if (fd < 0) return false;
    epoll_event event{};
    event.data.fd = fd;
    event.events = EPOLLOUT;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    bool sent = Await() && Send(fd);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, &event);
    event.events = EPOLLIN;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    const bool answered = sent && Await() && ReadPong(fd);
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, &event);
    close(fd);
    return answered;
  }

  // The same request as the bare loop makes its own: blocking connect, send, read, close.
  bool PingBlocking() const {
    const int fd = Connect(false);
    if (fd < 0) return false;
    const bool answered = Send(fd) && ReadPong(fd);
    close(fd);
    return answered;
  }

 private:
  std::string LastLogLine() const {
    std::ifstream log(folder_ / "redis.log");
    std::string line, last = "(nothing logged)";
    while (std::getline(log, line)) {
      if (!line.empty()) last = line;
    }
    return last;
  }

  static bool Send(int fd) {
    static constexpr char kPing[] = "*1\r\n$4\r\nPING\r\n";
    return send(fd, kPing, sizeof kPing - 1, MSG_NOSIGNAL) == sizeof kPing - 1;
  }

  // Reads the reply to the end of "+PONG\r\n", waiting in epoll while a non-blocking socket
  // has nothing yet.
  bool ReadPong(int fd) const {
    static constexpr char kPong[] = "+PONG\r\n";
    char reply[sizeof kPong - 1];
    std::size_t total = 0;
    while (total < sizeof reply) {
      const ssize_t n = recv(fd, reply + total, sizeof reply - total, 0);
      if (n < 0 && errno == EAGAIN && Await()) continue;
      if (n <= 0) return false;
      total += static_cast<std::size_t>(n);
    }
    return std::memcmp(reply, kPong, sizeof reply) == 0;
  }

  // Waits up to 5 s for the one registered socket to be ready.
  bool Await() const {
    epoll_event ready{};
    return epoll_wait(epoll_, &ready, 1, 5000) == 1;
  }

  // A connected socket, or one whose connection is under way when non_blocking; -1 on
  // failure.
  int Connect(bool non_blocking) const {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (transport_ == RedisTransport::kUnix) {
      auto* unix_address = reinterpret_cast<sockaddr_un*>(&address);
      unix_address->sun_family = AF_UNIX;
      std::strncpy(unix_address->sun_path, socket_path_.c_str(), sizeof unix_address->sun_path - 1);
      length = sizeof(sockaddr_un);
    } else {
      *reinterpret_cast<sockaddr_in*>(&address) = Loopback(port_);
      length = sizeof(sockaddr_in);
    }
    const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (non_blocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
        (non_blocking && errno == EINPROGRESS)) {
      return fd;
    }
    close(fd);
    return -1;
  }

  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  // A port that the kernel gives out free now; another program could take it before
  // redis-server binds it, and then the server exits at start.
  static int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
  }

  RedisTransport transport_;
  std::filesystem::path folder_;
  std::string socket_path_;
  int port_ = 0;
  ChildProcess server_;
  int epoll_ = epoll_create1(EPOLL_CLOEXEC);
  std::string error_;
};

}  // namespace bench

#endif  // DVKELVANE_BENCH_REDIS_SERVER_H
