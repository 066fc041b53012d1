// The groups of subcommands; each adds its subcommands to the manager's command line.
#ifndef DVKELVANE_COMMANDS_COMMANDS_H
#define DVKELVANE_COMMANDS_COMMANDS_H

#include <CLI/CLI.hpp>

#include "session.h"

namespace dvkelvane {

void AddVersionCommand(CLI::App& app, Invocation& invocation);
void AddProductCommands(CLI::App& app, Invocation& invocation);
void AddAssetCommands(CLI::App& app, Invocation& invocation);
void AddUpdatesCommand(CLI::App& app, Invocation& invocation);
void AddStoreCommands(CLI::App& app, Invocation& invocation);
void AddUpdateCommand(CLI::App& app, Invocation& invocation);
void AddLaunchCommand(CLI::App& app, Invocation& invocation);
void AddUiCommand(CLI::App& app, Invocation& invocation);  // ui/ui_command.cpp

}  // namespace dvkelvane

#endif  // DVKELVANE_COMMANDS_COMMANDS_H
