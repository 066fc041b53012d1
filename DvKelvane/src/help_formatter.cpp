/*
 * Extends CLI11's help so that usage lines carry the command words from the root down and
 * subcommand footers repeat the root's options.
 */
#include "help_formatter.h"

namespace dvkelvane {

std::string CommandPath(const CLI::App& app) {
  std::string path;
  // Climbs from app to the root, putting each parent's name in front of the words gathered so far.
  for (const CLI::App* level = &app; level != nullptr; level = level->get_parent()) {
    path = level->get_name() + (path.empty() ? "" : " " + path);
  }
  return path;
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string) const {
  return CLI::Formatter::make_usage(app, CommandPath(*app));
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
  std::string footer = CLI::Formatter::make_footer(app);
  if (app->get_parent() == nullptr) return footer;
  return footer +
         "\nThe options of DvKelvane itself may stand anywhere: --json (JSON output), --log FILE "
         "(wire log).\n";
}

}  // namespace dvkelvane
