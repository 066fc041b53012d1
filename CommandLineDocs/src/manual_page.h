// A program's manual page in roff (the man macros), made from its CLI11 command line: the
// description, every option and subcommand with its help text, and the footers' notes,
// exit codes and examples. What the help says, the page says.
#ifndef DVK_COMMAND_LINE_DOCS_MANUAL_PAGE_H
#define DVK_COMMAND_LINE_DOCS_MANUAL_PAGE_H

#include <string>

#include <CLI/CLI.hpp>

namespace dvk_docs {

struct PageHeading {
  std::string program;  // "DvKelvane"
  int section = 1;
  std::string source;    // the centre of the footer: "DvKelvane 1.0.0"
  std::string manual;    // the centre of the header: "User Commands"
  std::string see_also;  // the SEE ALSO section's text, "" for none
};

std::string ManualPage(const CLI::App& app, const PageHeading& heading);

}  // namespace dvk_docs

#endif  // DVK_COMMAND_LINE_DOCS_MANUAL_PAGE_H
