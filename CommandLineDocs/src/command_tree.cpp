/*
 * Reads a CLI11 command tree for the page and completion writers, taking an empty group name to
 * mean hidden. The two filters feed the rest: OptionsInReach gathers ShownOptions level by level,
 * and ValueName asks TakesValue first. Nothing is changed or kept between calls, and the pointers
 * returned belong to the tree, so they are good only while it lives.
 */
#include "command_tree.h"

namespace dvk_docs {

std::vector<const CLI::App*> ShownSubcommands(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); });
}

std::vector<const CLI::Option*> ShownOptions(const CLI::App& app, bool positional) {
  return app.get_options([positional](const CLI::Option* option) {
    return !option->get_group().empty() && option->get_positional() == positional;
  });
}

std::vector<std::string> OptionNames(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

bool TakesValue(const CLI::Option& option) {
  return option.get_expected_max() > 0 && option.get_type_size_max() > 0;
}

std::string ValueName(const CLI::Option& option) {
  if (!TakesValue(option)) return "";
  // The help's own text, without what CLI11 adds of its validators.
  std::string name = option.get_type_name();
  // "N:UINT in [1 - 9]" gives "N"; a name without a colon stays whole.
  const std::size_t colon = name.find(':');
  if (colon != std::string::npos) name.erase(colon);
  return name;
}

std::vector<const CLI::Option*> OptionsInReach(const CLI::App& app) {
  std::vector<const CLI::Option*> options = ShownOptions(app, false);
  // Starts at the parent, so app's own --help, already in the list, is kept.
  for (const CLI::App* level = app.get_parent(); level != nullptr; level = level->get_parent()) {
    for (const CLI::Option* option : ShownOptions(*level, false)) {
      // --help is every level's own; --version only the top's.
      if (option == level->get_help_ptr() || option == level->get_version_ptr()) continue;
      options.push_back(option);
    }
  }
  return options;
}

std::string CommandWords(const CLI::App& app) {
  std::string words;
  // Stops before the topmost level, which is the program itself. The walk goes upwards, so each
  // name is put in front: "list", then "assets list".
  for (const CLI::App* level = &app; level->get_parent() != nullptr; level = level->get_parent()) {
    words = level->get_name() + (words.empty() ? "" : " " + words);
  }
  return words;
}

}  // namespace dvk_docs
