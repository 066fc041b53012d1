/*
 * Runs a program as a child with both outputs on pipes and gathers what it prints; it also raises
 * the loopback device and splits the page's address. The constructor forks, and Drain is the one
 * place that reads the pipes, marking a closed one with -1. FirstLine and Wait both loop over
 * Drain, so text taken by one stays in out_ and err_ for the other. Wait reaps the child, after
 * which Stop and the destructor send no further signal.
 */
#include "ui_process.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <stdexcept>

extern char** environ;

namespace dvkelvane_test {

bool BringLoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up && (request.ifr_flags & IFF_UP) == 0) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  close(fd);
  return up;
}

UiProcess::UiProcess(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> words = {DVKELVANE_EXE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = environment;
  // The given entries stand ahead of the inherited ones, so a lookup that takes the first match,
  // as getenv does, finds the test's value.
  for (char** entry = environ; *entry != nullptr; ++entry) variables.push_back(*entry);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child is killed when the test that started it dies, even if the destructor never runs.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its write ends, or reading would never meet the end of file that ends the
  // loop in Wait.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

UiProcess::~UiProcess() {
  if (pid_ > 0) Stop();
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

void UiProcess::Drain(int timeoutMs) {
  // poll skips a descriptor of -1, so a closed output stays quiet while the other is read.
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0) return;
  char buffer[4096];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].revents == 0) continue;
    int& fd = i == 0 ? outFd_ : errFd_;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
    } else {
      close(fd);
      fd = -1;
    }
  }
}

std::string UiProcess::FirstLine() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (out_.find('\n') == std::string::npos && (outFd_ >= 0 || errFd_ >= 0) &&
         std::chrono::steady_clock::now() < deadline) {
    Drain(100);
  }
  const std::size_t end = out_.find('\n');
  return end == std::string::npos ? "" : out_.substr(0, end);
}

int UiProcess::Stop() {
  if (pid_ > 0) kill(pid_, SIGTERM);
  return Wait();
}

int UiProcess::Wait() {
  if (pid_ <= 0) return exitCode_;
  // A process that does not end within fifteen seconds is killed, so that no test hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  bool killed = false;
  // Both pipes are emptied before waitpid, because a child blocked on a full pipe could not exit.
  while (outFd_ >= 0 || errFd_ >= 0) {
    Drain(100);
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      killed = true;
    }
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exitCode_;
}

UiAddress ParseUiAddress(const std::string& line) {
  // The whole line has to match: an uppercase digit in the token or a trailing space leaves the
  // port at 0.
  static const std::regex form(R"(http://127\.0\.0\.1:([0-9]+)/#token=([0-9a-f]+))");
  std::smatch match;
  UiAddress address;
  if (!std::regex_match(line, match, form)) return address;
  address.port = std::stoi(match[1]);
  address.token = match[2];
  return address;
}

}  // namespace dvkelvane_test
