// Runs the real DvKelvane binary as a person would: arguments, standard input, and what
// comes back on standard output, standard error and as the exit code.
#ifndef DVKELVANE_TESTS_MANAGER_PROCESS_H
#define DVKELVANE_TESTS_MANAGER_PROCESS_H

#include <string>
#include <vector>

namespace dvkelvane_test {

struct ProcessResult {
  int exitCode = -1;  // the exit status; -1 when the process was killed by a signal
  std::string out;
  std::string err;
};

// Runs program with arguments, feeding input on its standard input, in workingDir when
// it is not empty.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = "", const std::string& workingDir = "");

// RunProcess on the DvKelvane binary that this build made.
ProcessResult RunManager(const std::vector<std::string>& arguments, const std::string& input = "");

}  // namespace dvkelvane_test

#endif  // DVKELVANE_TESTS_MANAGER_PROCESS_H
