// launch [PARAMETERS]: asks the library to start the manager application.
#include <memory>
#include <string>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "textcodec/utf16.h"

namespace dvkelvane {
namespace {

struct LaunchArguments {
  std::string parameters;
};

}  // namespace

void AddLaunchCommand(CLI::App& app, Invocation& invocation) {
  auto args = std::make_shared<LaunchArguments>();
  CLI::App* launch = app.add_subcommand(
      "launch", "Start the manager application with a command line, without waiting");
  CLI::Option* parameters = launch->add_option(
      "PARAMETERS", args->parameters,
      "The command line to pass, as one argument (quote it); none when left out");
  SetExamples(*launch, "DvKelvane launch \"assets list --type 5\"\nDvKelvane launch",
              "Starts the manager's executable from the installation folder that its installer\n"
              "recorded, in that folder, with PARAMETERS as its command line.");
  SetAction(*launch, invocation, [args, parameters](Session& session) {
    const bool given = parameters->count() > 0;
    const DRVL_SDS::DvWString wide = textcodec::Utf8ToUtf16(args->parameters);
    Change change;
    change.call = "LaunchManager(" + (given ? Quoted(args->parameters) : "no parameters") + ")";
    change.meaning = "no installation folder is recorded, or the manager's executable is not in it";
    change.done = "Asked for the manager application to be started.";
    change.details["parameters"] = given ? Json::Value(args->parameters) : Json::Value();
    change.uses_service = false;
    return RunChange(session, change, [given, &wide](DRVL_SDS::DvAppInfoDbV1& db) {
      return db.LaunchManager(given ? wide.c_str() : nullptr);
    });
  });
}

}  // namespace dvkelvane
