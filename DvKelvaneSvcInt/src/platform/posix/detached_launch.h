// Starting a program that lives on by itself: no child to wait for, no shared terminal.
#ifndef DVKELVANESVCINT_PLATFORM_POSIX_DETACHED_LAUNCH_H
#define DVKELVANESVCINT_PLATFORM_POSIX_DETACHED_LAUNCH_H

#include <string>
#include <vector>

#include "platform/platform.h"

namespace DRVL_SDS {
namespace platform {
namespace posix {

// Splits a command line into arguments without a shell: white space separates arguments,
// a double-quoted run keeps its white space and loses its quotes, nothing else is special
// (no variables, globs, escapes or redirections).
std::vector<std::string> SplitParameters(const std::string& parameters);

// Starts program with the arguments (argv[0] is program itself) in the working folder
// directory, in a session of its own, as a grandchild that this process never waits for,
// with standard input and output on /dev/null. kErrorSuccess once the launch is under
// way: a program that cannot be run is not reported.
ErrorCode LaunchDetached(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory);

}  // namespace posix
}  // namespace platform
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PLATFORM_POSIX_DETACHED_LAUNCH_H
