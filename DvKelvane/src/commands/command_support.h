// Helpers that every group of subcommands uses to declare its arguments and help texts.
#ifndef DVKELVANE_COMMANDS_COMMAND_SUPPORT_H
#define DVKELVANE_COMMANDS_COMMAND_SUPPORT_H

#include <functional>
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

// Reports the outcome of a change: its failure (exit code 1, 3 or 4), or done, the line for
// people, and details, the members that --json adds (0).
int ReportChange(Session& session, const operations::Result<operations::Done>& result,
                 const std::string& done, Json::Value details = Json::Value(Json::objectValue));

// Reads a DOCUMENT argument (inline, @file or -) and checks that it is JSON. On failure
// reports a usage error through session and returns false.
bool ReadJsonArgument(Session& session, const std::string& what, const std::string& argument,
                      std::string& text, Json::Value& parsed);

}  // namespace dvkelvane

#endif  // DVKELVANE_COMMANDS_COMMAND_SUPPORT_H
