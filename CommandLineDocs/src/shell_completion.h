// Completion of a program's subcommands and options for bash and zsh, made from its CLI11
// command line: at each level the subcommands that may follow and the options in reach,
// and a file name after an option whose value is a FILE.
#ifndef DVK_COMMAND_LINE_DOCS_SHELL_COMPLETION_H
#define DVK_COMMAND_LINE_DOCS_SHELL_COMPLETION_H

#include <string>

#include <CLI/CLI.hpp>

namespace dvk_docs {

// A file for bash's completions folder: defines _PROGRAM and registers it with complete.
std::string BashCompletion(const CLI::App& app, const std::string& program);

// A file _PROGRAM for zsh's function path (#compdef PROGRAM).
std::string ZshCompletion(const CLI::App& app, const std::string& program);

}  // namespace dvk_docs

#endif  // DVK_COMMAND_LINE_DOCS_SHELL_COMPLETION_H
