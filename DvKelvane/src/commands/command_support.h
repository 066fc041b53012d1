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

// A change that a subcommand asks the library for, and how its outcome is reported.
struct Change {
  std::string call;     // the call as messages name it, e.g. DeleteItem(collection "c", key "k")
  std::string meaning;  // what a false means when the service answered "SUCCESS"
  std::string note;     // added to a false that the service gave, e.g. what was done before
  std::string done;     // the line for people when it succeeded
  Json::Value details = Json::Value(Json::objectValue);  // the members --json adds then
  bool uses_service = true;                              // false for the launcher alone
};

// Names the call, runs operation, and reports its false (exit code 1 or 4) or its success
// (0) through session.
int RunChange(Session& session, const Change& change,
              const std::function<bool(DRVL_SDS::DvAppInfoDbV1&)>& operation);

// Reads a DOCUMENT argument (inline, @file or -) and checks that it is JSON. On failure
// reports a usage error through session and returns false.
bool ReadJsonArgument(Session& session, const std::string& what, const std::string& argument,
                      std::string& text, Json::Value& parsed);

}  // namespace dvkelvane

#endif  // DVKELVANE_COMMANDS_COMMAND_SUPPORT_H
