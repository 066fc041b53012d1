// Help texts that name the whole command ("Usage: DvKelvane assets add ...") and remind
// every subcommand's help of the options that the top level accepts anywhere.
#ifndef DVKELVANE_HELP_FORMATTER_H
#define DVKELVANE_HELP_FORMATTER_H

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

namespace dvkelvane {

class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override;
  std::string make_footer(const CLI::App* app) const override;
};

// The command words that lead to app, e.g. "DvKelvane assets add".
std::string CommandPath(const CLI::App& app);

}  // namespace dvkelvane

#endif  // DVKELVANE_HELP_FORMATTER_H
