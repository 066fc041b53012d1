// The manager's whole command line: parses the arguments, runs the chosen subcommand
// against the library, and turns the outcome into an exit code (see exit_codes.h).
#ifndef DVKELVANE_MANAGER_APP_H
#define DVKELVANE_MANAGER_APP_H

#include <iosfwd>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "session.h"

namespace dvkelvane {

// The whole command line: every subcommand, option, help text and example, the one source
// of the help, the manual page and the shell completion. The subcommands' work goes to
// invocation once app has parsed.
void DescribeCommandLine(CLI::App& app, Invocation& invocation);

// arguments excludes the program name; all texts are UTF-8.
int RunManager(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
               std::ostream& err);

}  // namespace dvkelvane

#endif  // DVKELVANE_MANAGER_APP_H
