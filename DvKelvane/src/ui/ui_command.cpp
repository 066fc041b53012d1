// ui [--port N] [--no-open]: the manager as a local web page.
#include <memory>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "ui/ui_server.h"

namespace dvkelvane {

void AddUiCommand(CLI::App& app, Invocation& invocation) {
  // Shared, because the callbacks below hold the options and run after this function has returned.
  auto options = std::make_shared<ui::UiOptions>();
  CLI::App* command = app.add_subcommand(
      "ui", "Serve the manager as a web page on 127.0.0.1 and open it in the browser");
  // Port 0 passes the check and makes RunUiServer bind any free port.
  command->add_option("--port", options->port, "The port to listen on (default: a free one)")
      ->type_name("N")
      ->check(CLI::Range(0, 65535).description(""));
  command->add_flag(
      "--no-open", [options](std::int64_t) { options->open = false; },
      "Only print the address; do not open a browser");
  SetExamples(*command, "DvKelvane ui\nDvKelvane ui --port 8750 --no-open",
              "Prints the page's address with its access token as the first line, and serves\n"
              "until interrupted (Ctrl+C). Only this machine can connect, and only with the\n"
              "token; keep the address to yourself.");
  // The action keeps a reference to invocation, which must therefore outlive it. The log path is
  // read when the action runs, not while the command is being set up.
  SetAction(*command, invocation, [options, &invocation](Session& session) {
    ui::UiOptions chosen = *options;
    chosen.logPath = invocation.options.log_path;
    // Blocks until the server stops; its result is the command's exit code.
    return ui::RunUiServer(chosen, session.out(), session.err());
  });
}

}  // namespace dvkelvane
