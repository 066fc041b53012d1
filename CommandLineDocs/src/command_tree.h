// What the manual pages and the shell completions read of a program's CLI11 command line:
// the subcommands and options that its help shows, in the help's order.
#ifndef DVK_COMMAND_LINE_DOCS_COMMAND_TREE_H
#define DVK_COMMAND_LINE_DOCS_COMMAND_TREE_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace dvk_docs {

// The subcommands of app that its help lists (those in a group).
std::vector<const CLI::App*> ShownSubcommands(const CLI::App& app);

// The options of app that its help lists, positionals apart from the others.
std::vector<const CLI::Option*> ShownOptions(const CLI::App& app, bool positional);

// Every name of option, e.g. {"-s", "--state"}.
std::vector<std::string> OptionNames(const CLI::Option& option);

// Whether option is followed by a value (a flag is not), and what the help calls it:
// "FILE", "N"; "" when the option names none.
bool TakesValue(const CLI::Option& option);
std::string ValueName(const CLI::Option& option);

// The options that may stand at app's level: its own, and those of the levels above it
// that fall through to it.
std::vector<const CLI::Option*> OptionsInReach(const CLI::App& app);

// The subcommand words that lead from the top to app, e.g. "assets list"; "" at the top.
std::string CommandWords(const CLI::App& app);

}  // namespace dvk_docs

#endif  // DVK_COMMAND_LINE_DOCS_COMMAND_TREE_H
