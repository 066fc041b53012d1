/*
 * Starts the service binary as a child process, talks to it over a Unix socket and stops it by
 * signal. The constructor forks, then polls with VERSION requests through RawExchange and ErrorOf
 * until one succeeds, the child exits or 20 seconds pass. pid_ is positive only while there is a
 * child left to reap, which the destructor and StopWith rely on.
 */
#include "service_process.h"

#include <fcntl.h>
#include <json/value.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include "sdswire/json_read.h"

namespace dvksvc_test {
namespace {

int Connect(const std::string& endpoint) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The leading zero byte of sun_path selects Linux's abstract namespace, so no socket file is
  // left behind. Every byte within the length counts as part of the name, hence the exact length
  // below.
  std::memcpy(address.sun_path + 1, endpoint.data(), endpoint.size());
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + endpoint.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  // A stalled service makes send or recv fail after 30 seconds instead of hanging the test.
  timeval timeout{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return fd;
}

}  // namespace

std::string PrivateEndpoint() {
  static std::atomic<int> counter{0};
  return "DvKelvaneSvcTest-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

ServiceProcess::ServiceProcess(const std::string& store_path, const std::string& endpoint,
                               const std::string& log_path, const std::vector<std::string>& extra) {
  std::vector<std::string> arguments = {DVKELVANESVC_EXE, "--store", store_path, "--endpoint",
                                        endpoint};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  // argv points into the strings of arguments, which must not change until execv has run.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) dup2(log, STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached only if execv fails; _exit skips the exit handlers and stream flushes inherited from
    // the test process.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ErrorOf(RawExchange(endpoint, R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})")) ==
        "SUCCESS") {
      serving_ = true;
      return;
    }
    int status = 0;
    // A child that exits early, for example over a bad option, is reaped here and ends the wait at
    // once. Clearing pid_ keeps a later StopWith from signalling a reused process id.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) StopWith(SIGKILL);
}

// Returns the raw wait status, to be read with macros such as WIFSIGNALED, or -1 when there is no
// child.
int ServiceProcess::StopWith(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

std::string RawExchange(const std::string& endpoint, const std::string& request, bool end_request,
                        bool* write_failed) {
  const int fd = Connect(endpoint);
  if (fd < 0) return "";
  std::size_t sent = 0;
  bool failed = false;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a connection closed by the service into an error here rather than a
    // SIGPIPE that would kill the test.
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      failed = true;
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  if (write_failed != nullptr) *write_failed = failed;
  if (end_request && !failed) shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[65536];
  // Reads until the service closes the connection, an error or the timeout, even after a failed
  // send, since a reply may already be waiting. A partial reply is returned as it is.
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return reply;
}

// The parenthesised results mark replies without a usable error code, so comparing with "SUCCESS"
// covers these cases too.
std::string ErrorOf(const std::string& reply) {
  if (reply.empty()) return "(no reply)";
  Json::Value value;
  if (!sdswire::ParseJson(reply, value)) return "(not JSON)";
  const Json::Value& error = sdswire::Member(value, "_ERROR");
  return error.isString() ? error.asString() : "(no _ERROR)";
}

}  // namespace dvksvc_test
