// A program that a benchmark starts beside itself (the service, a redis-server).
#ifndef DVKELVANE_BENCH_CHILD_PROCESS_H
#define DVKELVANE_BENCH_CHILD_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

// A child process that is sent SIGTERM when the benchmark ends, however it ends. The kernel
// ties that signal to the thread that forked, not to the process: the child is forked by a
// thread of its own, which stays until the child is stopped, so that a benchmark thread that
// ends (as those of a multi-threaded benchmark do) takes no child with it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program arguments[0] with arguments; with quiet, its standard input and output
  // are /dev/null. False when it could not be started. Call once.
  bool Start(std::vector<std::string> arguments, bool quiet) {
    std::promise<pid_t> started;
    std::future<pid_t> pid = started.get_future();
    keeper_ = std::thread([this, &started, arguments = std::move(arguments), quiet]() mutable {
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      const pid_t parent = getpid();
      const pid_t child = fork();
      if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);  // the benchmark ended before that took hold
        if (quiet) {
          const int null = open("/dev/null", O_RDWR);
          dup2(null, STDIN_FILENO);
          dup2(null, STDOUT_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
      }
      started.set_value(child);
      std::unique_lock<std::mutex> lock(mutex_);
      released_changed_.wait(lock, [this] { return released_; });
    });
    pid_ = pid.get();
    return pid_ > 0;
  }

  pid_t pid() const { return pid_; }

  // True, once the child is reaped, when it has ended by itself.
  bool Ended() {
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

  // Sends the child SIGTERM and waits for its end; then its thread ends too.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (keeper_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
      }
      released_changed_.notify_one();
      keeper_.join();
    }
  }

 private:
  pid_t pid_ = -1;
  std::thread keeper_;  // the thread that forked: it waits for released_
  std::mutex mutex_;
  std::condition_variable released_changed_;
  bool released_ = false;
};

}  // namespace bench

#endif  // DVKELVANE_BENCH_CHILD_PROCESS_H
