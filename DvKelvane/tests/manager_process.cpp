/*
 * Starts a program as a child process joined by three pipes, feeds it the given text, collects
 * what it prints and returns that with its exit status. One poll loop serves the input and both
 * outputs until all three are finished, and only then is the child waited for. RunManager takes
 * the same path with the program fixed and the working directory left as it is.
 */
#include "manager_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace dvkelvane_test {
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& workingDir) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The copies on 0, 1 and 2 lose the close-on-exec flag, while the pipe ends themselves close
    // at execv. The program thus holds no write end of its own input and can see that input end.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // If the parent kept out[1] or err[1] open, read would never return 0 and the loop below would
  // not end.
  close(in[0]);
  close(out[1]);
  close(err[1]);

  // Feed the input and drain both outputs together, so that neither side can block.
  ProcessResult result;
  std::size_t written = 0;
  int inFd = in[1];
  if (input.empty()) close(inFd), inFd = -1;
  // A program that exits without reading its input then makes write return -1 instead of ending
  // the test process.
  signal(SIGPIPE, SIG_IGN);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen || inFd >= 0) {
    // poll skips a negative descriptor and leaves its revents at 0, so a finished pipe drops out.
    pollfd fds[3] = {
        {outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}, {inFd, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        (i == 0 ? outOpen : errOpen) = false;
      }
    }
    if (inFd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0 || written == input.size()) close(inFd), inFd = -1;
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ProcessResult RunManager(const std::vector<std::string>& arguments, const std::string& input) {
  return RunProcess(DVKELVANE_EXE, arguments, input);
}

}  // namespace dvkelvane_test
