#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "ui/ui_platform.h"

extern char** environ;

namespace dvkelvane {
namespace ui {

bool FillRandom(unsigned char* out, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = getrandom(out + filled, count - filled, 0);
    if (n <= 0) return false;
    filled += static_cast<std::size_t>(n);
  }
  return true;
}

void ClaimPortAlone(std::uintptr_t socket) {
  // SO_REUSEADDR alone: a restart may bind while old connections linger, but no socket can
  // bind a port that is listening (SO_REUSEPORT, which would let it, stays off).
  const int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void LengthenListenQueue(std::uintptr_t socket) {
  // listen() again on a listening socket sets its queue's length anew.
  listen(static_cast<int>(socket), SOMAXCONN);
}

std::string MakePrivateFolder(const std::string& prefix) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) return "";
  // mkdtemp makes the folder with mode 0700 in one step, under a name nobody could take first.
  std::string pattern = (temp / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

bool OpenInBrowser(const std::string& target) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  // Reaped on the side: xdg-open may stay until the browser it started ends.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

struct InterruptWatch::State {
  sigset_t signals;
  std::atomic<bool> closing{false};
  std::thread waiter;
};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : state_(new State) {
  sigemptyset(&state_->signals);
  sigaddset(&state_->signals, SIGINT);
  sigaddset(&state_->signals, SIGTERM);
  // Threads started from here on inherit the mask, so only the waiter takes these signals.
  pthread_sigmask(SIG_BLOCK, &state_->signals, nullptr);
  state_->waiter = std::thread([state = state_, onInterrupt = std::move(onInterrupt)] {
    int signal = 0;
    sigwait(&state->signals, &signal);
    if (!state->closing) onInterrupt();
  });
}

InterruptWatch::~InterruptWatch() {
  // A waiter that has not been woken by a signal yet is woken by one aimed at it alone.
  state_->closing = true;
  pthread_kill(state_->waiter.native_handle(), SIGTERM);
  state_->waiter.join();
  pthread_sigmask(SIG_UNBLOCK, &state_->signals, nullptr);
  delete state_;
}

}  // namespace ui
}  // namespace dvkelvane
