/*
 * Describes the command line to CLI11, parses the arguments and runs the action that the chosen
 * subcommand left in the Invocation. The Invocation is the link between the two halves: options
 * are bound to it while the tree is built and filled in during the parse. Help, version and usage
 * errors leave the parser as exceptions and end the run before an Operations object is made.
 * Failures that are found here go through ReportError, which is told whether JSON was asked for.
 */
#include "manager_app.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <new>

#include <CLI/CLI.hpp>

#include "DvKelvaneSvcIntVersion.h"
#include "commands/commands.h"
#include "error_report.h"
#include "exit_codes.h"
#include "help_formatter.h"
#include "name_suggestion.h"
#include "session.h"

namespace dvkelvane {
namespace {

void DescribeManager(CLI::App& app, Invocation& invocation) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.description(
      "Manages what the storage service DvKelvaneSvc keeps: products, their assets and "
      "updates, and the items of any collection.\nEvery subcommand has --help with an "
      "example.");
  // Without a subcommand the parse ends in a RequiredError, which UsageMessage puts into words.
  app.require_subcommand(1);
  // Options of the top level may also stand after a subcommand.
  app.fallthrough();
  // Changes the HelpFormatter set above, so it has to come after that call.
  app.get_formatter()->column_width(24);
  app.set_version_flag("--version", "DvKelvane " DVKELVANESVCINT_VERSION,
                       "Print the manager's version and exit");
  app.add_flag("--json", invocation.options.json,
               "Print machine-readable JSON on standard output instead of tables");
  app.add_option("--log", invocation.options.log_path,
                 "Append every request and reply to this wire-log file")
      ->type_name("FILE");
  app.footer(
      "Exit codes: 0 success, 1 the operation returned false (the message on standard error "
      "gives the service's reason), 2 usage error, 3 the library raised an error, 4 the "
      "service did not answer.\n\nExamples:\n"
      "  DvKelvane version\n"
      "  DvKelvane products add Dravolin Tool 2.0 en\n"
      "  DvKelvane --json assets list --type 5\n"
      "  DvKelvane --log wire.log updates Dravolin Tool 2.0 en --exclude 7");
}

// Follows the subcommands that the parse has entered: for "assets add" it goes from the root to
// assets and on to add. With none entered it returns app itself.
const CLI::App& DeepestChosen(const CLI::App& app) {
  const CLI::App* level = &app;
  while (!level->get_subcommands().empty()) level = level->get_subcommands().front();
  return *level;
}

// The subcommands that may follow level, and the options that may stand there: level's
// own and, as they fall through, those of the levels above it.
std::vector<std::string> SubcommandNames(const CLI::App& level) {
  std::vector<std::string> names;
  // The empty filter yields all defined subcommands; a call without an argument would yield only
  // the parsed ones.
  for (const CLI::App* sub : level.get_subcommands({})) names.push_back(sub->get_name());
  return names;
}

std::vector<std::string> OptionNames(const CLI::App& level) {
  std::vector<std::string> names;
  for (const CLI::App* app = &level; app != nullptr; app = app->get_parent()) {
    for (const CLI::Option* option : app->get_options()) {
      // CLI11 stores names without dashes; they are put back so that a suggestion reads as it has
      // to be typed.
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
      for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
  }
  return names;
}

// The first argument that no level took, with a suggestion when it looks like a misspelt
// option or subcommand.
std::string UnexpectedArgument(const CLI::App& level, const std::string& argument) {
  // A lone "-" is treated as an ordinary word, not as an option.
  if (argument.size() > 1 && argument[0] == '-') {
    // The value is cut off before comparing: "--tpye=5" is looked up and reported as "--tpye".
    const std::string name = argument.substr(0, argument.find('='));
    return "unknown option '" + name + "'" + DidYouMean(name, OptionNames(level));
  }
  const std::vector<std::string> subcommands = SubcommandNames(level);
  if (!subcommands.empty()) {
    return "unexpected argument '" + argument + "'" + DidYouMean(argument, subcommands);
  }
  return "unexpected argument '" + argument + "'";
}

// Usage errors name the subcommand whose help explains the right form.
std::string UsageMessage(const CLI::App& app, const CLI::Error& error) {
  const CLI::App& level = DeepestChosen(app);
  std::string message = error.what();
  // With true, leftovers of the subcommands are collected too, not just those of the root.
  const std::vector<std::string> unknown = app.remaining(true);
  // CLI11 checks for missing subcommands before it checks for leftovers, so a misspelt subcommand
  // arrives as a RequiredError with the word still among the remaining ones. A leading dash means
  // an option instead, which the next branch handles.
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && !unknown.empty() &&
      level.get_require_subcommand_min() > 0 && unknown.front()[0] != '-') {
    message = "unknown subcommand '" + unknown.front() + "'" +
              DidYouMean(unknown.front(), SubcommandNames(level));
  } else if ((dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr ||
              dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) &&
             !unknown.empty()) {
    // A leftover is named even when the error was about something required, since a misspelt
    // option is often why the required one seems to be missing.
    message = UnexpectedArgument(level, unknown.front());
  }
  return "DvKelvane: " + message + "\nRun '" + CommandPath(level) + " --help' for the usage.\n";
}

// Positionals are named for what they hold; "TEXT" after each name tells nothing more.
void PlainPositionals(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    if (option->get_positional()) option->type_name("");
  }
  // The filter accepts everything because nothing has been parsed yet, and the plain call would
  // return an empty list.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) PlainPositionals(*sub);
}

// --json asks for JSON errors too, even when the command line around it is wrong.
bool AsksForJson(const std::vector<std::string>& arguments) {
  // Reads the raw arguments, because a parse that fails may stop before the flag is stored. After
  // "--" a "--json" is a plain value, so the search ends there.
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument == "--json") return true;
  }
  return false;
}

}  // namespace

void DescribeCommandLine(CLI::App& app, Invocation& invocation) {
  // Must come first: CLI11 subcommands copy the formatter and the fallthrough setting from their
  // parent when they are added.
  DescribeManager(app, invocation);
  AddVersionCommand(app, invocation);
  AddProductCommands(app, invocation);
  AddAssetCommands(app, invocation);
  AddUpdatesCommand(app, invocation);
  AddStoreCommands(app, invocation);
  AddUpdateCommand(app, invocation);
  AddLaunchCommand(app, invocation);
  AddUiCommand(app, invocation);
  // Must come last, as it changes only the positionals that exist by now.
  PlainPositionals(app);
}

int RunManager(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
               std::ostream& err) {
  // Declared before app, whose options refer to it, so that it is destroyed after app.
  Invocation invocation;
  CLI::App app("", "DvKelvane");
  DescribeCommandLine(app, invocation);

  // Handled before the parse, which would report the missing subcommand as an error.
  if (arguments.empty()) {
    out << app.help();
    return kExitSuccess;
  }
  const bool json = AsksForJson(arguments);
  try {
    // CLI11 takes the arguments in reverse order.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // The help and version exceptions derive from CLI::Error, so their handlers must stand before
    // the general one. The help shown is that of the subcommand it was asked for.
    out << DeepestChosen(app).help();
    return kExitSuccess;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return kExitSuccess;
  } catch (const CLI::CallForVersion&) {
    // The version is the whole answer: anything else asked alongside it is a mistake.
    if (arguments.size() > 1) {
      // Even "--json --version" counts two arguments and ends here.
      return ReportError(out, err, json, kExitUsage,
                         "DvKelvane: --version takes no other arguments.\nRun 'DvKelvane --help' "
                         "for the usage.\n");
    }
    out << app.version() << "\n";
    return kExitSuccess;
  } catch (const CLI::Error& error) {
    return ReportError(out, err, json, kExitUsage, UsageMessage(app, error));
  }
  if (!invocation.action) {
    return ReportError(out, err, json, kExitUsage,
                       "DvKelvane: no subcommand given.\nRun 'DvKelvane --help' for the usage.\n");
  }

  // Built only once the command line is known to be good, because it needs the parsed log path.
  operations::Operations ops(invocation.options.log_path, err);
  if (!ops.available()) {
    return ReportError(
        out, err, json, kExitOperationFalse,
        "DvKelvane: the library DvKelvaneSvcInt does not offer the interface DvAppInfoDbV1.\n");
  }
  Session session(ops, in, out, err, invocation.options.json);
  try {
    // The action's return value is the exit code of the process.
    return invocation.action(session);
  } catch (const std::bad_alloc&) {
    return ReportError(out, err, json, kExitLibraryRaised, "DvKelvane: ran out of memory.\n");
  }
}

}  // namespace dvkelvane
