// launch [PARAMETERS]: asks the library to start the manager application.
#include <memory>
#include <string>

#include "commands/command_support.h"
#include "commands/commands.h"

namespace dvkelvane {
namespace {

struct LaunchArguments {
  std::string parameters;
};

}  // namespace

void AddLaunchCommand(CLI::App& app, Invocation& invocation) {
  // Parsing fills args after this function has returned, and the action reads it later still. The
  // shared pointer captured by the lambda keeps the struct alive until then; a local struct would
  // leave the option bound to a dead string.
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
    // Tells an empty argument from none: launch "" counts one value, so given is true and --json
    // shows "", while plain launch gives false and null. Testing args->parameters for emptiness
    // would merge the two cases.
    const bool given = parameters->count() > 0;
    const auto launched = session.ops().Launch(args->parameters, given);
    if (!launched.ok) return session.ReportFailure(launched.call, launched.failure, false);
    Json::Value details(Json::objectValue);
    details["parameters"] = given ? Json::Value(args->parameters) : Json::Value();
    return session.ReportDone(launched.call, "Asked for the manager application to be started.",
                              details);
  });
}

}  // namespace dvkelvane
