#include "platform/posix/detached_launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace DRVL_SDS {
namespace platform {
namespace posix {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Runs in the grandchild, between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecInGrandchild(const char* program, char* const* argv, const char* directory) {
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    if (null_fd > STDERR_FILENO) ::close(null_fd);
  }
  if (directory[0] != '\0' && ::chdir(directory) != 0) ::_exit(127);
  ::execv(program, argv);
  ::_exit(127);
}

}  // namespace

std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (char c : parameters) {
    if (c == '"') {
      quoted = !quoted;
      in_argument = true;  // "" is an empty argument
    } else if (IsSeparator(c) && !quoted) {
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      current.push_back(c);
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}

ErrorCode LaunchDetached(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory) {
  // Everything the children need is built before fork: they may not allocate.
  std::vector<std::string> argv_text;
  argv_text.reserve(arguments.size() + 1);
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) return kErrorNotEnoughMemory;
  if (child == 0) {
    ::setsid();  // away from the caller's terminal and process group
    const pid_t grandchild = ::fork();
    if (grandchild == 0) ExecInGrandchild(program.c_str(), argv.data(), directory.c_str());
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The child ends at once; its grandchild is adopted by init and reaped there.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kErrorSuccess : kErrorNotEnoughMemory;
}

}  // namespace posix
}  // namespace platform
}  // namespace DRVL_SDS
