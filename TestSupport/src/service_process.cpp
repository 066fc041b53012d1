/*
 * Starts the service binary as a child process and talks to it over abstract Unix sockets. The
 * constructor prepares arguments and environment, forks, and then repeats the version request
 * through RawExchange until it succeeds, the child ends or 20 seconds pass. pid_ carries the
 * ownership: it is positive while there is a child to reap and -1 once it has been waited for.
 * Connect and ReadToEnd serve both these probes and tests that use sockets themselves.
 */
#include "dvk_test/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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

extern char** environ;

#include "dvk_test/requests.h"
#include "sdswire/endpoint.h"
#include "sdswire/unix_socket_address.h"

namespace dvk_test {

int Connect(const std::string& endpoint, int timeout_seconds) {
  sockaddr_un address;
  socklen_t length;
  if (!sdswire::AbstractSocketAddress(endpoint, &address, &length)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  // These limits are what ends a read from a silent peer. Zero would mean waiting without limit.
  timeval timeout{timeout_seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return fd;
}

bool HaveServiceBinary() {
#ifdef DVKELVANESVC_EXE
  return access(DVKELVANESVC_EXE, X_OK) == 0;
#else
  return false;
#endif
}

int ListenOn(const std::string& endpoint, int backlog) {
  sockaddr_un address;
  socklen_t length;
  if (!sdswire::AbstractSocketAddress(endpoint, &address, &length)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // An abstract name leaves no file behind and is free again once the last descriptor of the
  // socket is closed.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string PrivateEndpoint(const std::string& purpose) {
  static std::atomic<int> counter{0};
  // The process id keeps test processes apart and the counter keeps calls apart: process 4711 gets
  // dvk-test-svc-4711-1, then dvk-test-svc-4711-2.
  return "dvk-test-" + purpose + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

ServiceProcess::ServiceProcess(const std::string& store_path, const std::string& endpoint,
                               const std::string& log_path, const std::vector<std::string>& extra,
                               int handed_listener, const std::string& serves_on,
                               long descriptor_limit) {
#ifdef DVKELVANESVC_EXE
  std::vector<std::string> arguments = {DVKELVANESVC_EXE, "--store", store_path, "--endpoint",
                                        endpoint};
#else
  std::vector<std::string> arguments = {"/nonexistent/DvKelvaneSvc"};  // not built: not serving
#endif
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // argv points into the strings of arguments, so that vector must not change from here on.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The environment, with room for LISTEN_PID, which only the child knows.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) variables.push_back(*variable);
  if (handed_listener >= 0) {
    variables.push_back("LISTEN_FDS=1");
    // Twenty zero bytes hold the place for the child's digits, and the first one left over ends
    // the string. This must stay the last variable, as the child finds it by position.
    variables.push_back("LISTEN_PID=" + std::string(20, '\0'));
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // Everything that allocates is done before the fork: another thread may hold the heap lock at
  // that moment, and the child would wait for it forever.
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls from here to exec. The service must not outlive a test
    // that crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    if (descriptor_limit > 0) {
      const rlimit files{static_cast<rlim_t>(descriptor_limit),
                         static_cast<rlim_t>(descriptor_limit)};
      setrlimit(RLIMIT_NOFILE, &files);
    }
    if (handed_listener >= 0) {
      if (handed_listener == 3) {
        fcntl(3, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
      } else {
        // The copy does not inherit close-on-exec, so it stays open in the service even if the
        // original was opened with that flag, as ListenOn does.
        dup2(handed_listener, 3);
      }
      // The last entry of envp is the null pointer, so the one before it is LISTEN_PID.
      char* digits = envp[envp.size() - 2] + std::strlen("LISTEN_PID=");
      char reversed[20];
      int count = 0;
      // The digits come out lowest first, 1, 1, 7, 4 for process 4711, and are turned round when
      // copied.
      for (pid_t pid = getpid(); pid > 0; pid /= 10)
        reversed[count++] = static_cast<char>('0' + pid % 10);
      for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached when execve fails. _exit skips the exit handlers copied from the test process, and
    // the parent finds 127 in the wait status.
    _exit(127);
  }
  const std::string probe_on = serves_on.empty() ? endpoint : serves_on;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // A refused connection or a missing reply is no "SUCCESS" and just leads to another try. The
    // one-second limit on reads and writes keeps a hanging service from using up the whole
    // deadline.
    if (ErrorOf(RawExchange(probe_on, kVersionRequest, false, nullptr, 1)) == "SUCCESS") {
      serving_ = true;
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child has been reaped, so its number may be reused and must not be signalled later.
      pid_ = -1;
      exit_status_ = status;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) StopWith(SIGKILL);
}

std::unique_ptr<ServiceProcess> StartOnDefaultEndpoint(const std::string& folder) {
  return std::make_unique<ServiceProcess>(folder + "/store.db", sdswire::kEndpointName,
                                          folder + "/service.log");
}

int ServiceProcess::StopWith(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  // A signal that interrupts the wait must not leave the child unreaped.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // A second call now returns -1, and the destructor has nothing left to do.
  pid_ = -1;
  return status;
}

std::string RawExchange(const std::string& endpoint, const std::string& request, bool end_request,
                        bool* write_failed, int timeout_seconds) {
  const int fd = Connect(endpoint, timeout_seconds);
  if (fd < 0) return "";
  std::size_t sent = 0;
  bool failed = false;
  while (sent < request.size()) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      failed = true;
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  if (write_failed != nullptr) *write_failed = failed;
  // The service then sees end of input, while the read side stays open for the reply.
  if (end_request && !failed) shutdown(fd, SHUT_WR);
  // Read even after a failed write, because the service may have answered before it stopped
  // reading.
  const std::string reply = ReadToEnd(fd);
  close(fd);
  return reply;
}

std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // A close, an error and a timeout all end the loop alike, so the result may be a partial
    // reply.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace dvk_test
