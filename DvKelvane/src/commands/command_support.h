// Helpers that every group of subcommands uses to declare its arguments and help texts.
#ifndef DVKELVANE_COMMANDS_COMMAND_SUPPORT_H
#define DVKELVANE_COMMANDS_COMMAND_SUPPORT_H

#include <string>

#include <json/value.h>
#include <CLI/CLI.hpp>

#include "document_source.h"
#include "session.h"

namespace dvkelvane {

// Refuses the empty text, for arguments that the library refuses when empty.
const CLI::Validator& NonEmpty();

// Adds notes (a paragraph, may be empty), then "Example:" and the command lines (one per
// line) below the subcommand's help.
void SetExamples(CLI::App& command, const std::string& lines, const std::string& notes = "");

// Makes the command run action once the command line has been parsed.
void SetAction(CLI::App& command, Invocation& invocation, Action action);

// Reads a DOCUMENT argument (inline, @file or -) and checks that it is JSON. On failure
// reports a usage error through session and returns false.
bool ReadJsonArgument(Session& session, const std::string& what, const std::string& argument,
                      std::string& text, Json::Value& parsed);

}  // namespace dvkelvane

#endif  // DVKELVANE_COMMANDS_COMMAND_SUPPORT_H
