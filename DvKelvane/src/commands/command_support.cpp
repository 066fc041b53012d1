/*
 * Helpers that the commands share: while the command line is described they attach checks, help
 * footers and actions to it, and once an action runs they read its JSON argument and turn an
 * operation's result into an exit code.
 */
#include "commands/command_support.h"

#include <sstream>
#include <utility>

#include "json_text.h"

namespace dvkelvane {

const CLI::Validator& NonEmpty() {
  // For CLI11 an empty string returned by the check means that the value is valid. The empty
  // description adds nothing to the type name in the help.
  static const CLI::Validator validator(
      [](std::string& value) { return value.empty() ? std::string("must not be empty") : ""; }, "",
      "NonEmpty");
  return validator;
}

void SetExamples(CLI::App& command, const std::string& lines, const std::string& notes) {
  std::istringstream in(lines);
  std::string footer = notes.empty() ? "" : notes + "\n\n";
  // One line gives "Example:", two or more "Examples:". The blank line after the notes and the two
  // blanks before each command are what the manual page's Footer splits on.
  footer += "Example" + std::string(lines.find('\n') == std::string::npos ? "" : "s") + ":";
  for (std::string line; std::getline(in, line);) footer += "\n  " + line;
  command.footer(footer);
}

void SetAction(CLI::App& command, Invocation& invocation, Action action) {
  // The parse only stores the action for the caller to run later. invocation is held by reference
  // and must outlive the command.
  command.callback([&invocation, action = std::move(action)] { invocation.action = action; });
}

int ReportChange(Session& session, const operations::Result<operations::Done>& result,
                 const std::string& done, Json::Value details) {
  if (!result.ok) return session.ReportFailure(result);
  return session.ReportDone(result.call, done, std::move(details));
}

bool ReadJsonArgument(Session& session, const std::string& what, const std::string& argument,
                      std::string& text, Json::Value& parsed) {
  DocumentText document = ReadDocumentArgument(argument, session.in());
  if (!document.ok) {
    session.ReportUsage("cannot read " + what + ": " + document.error + ".");
    return false;
  }
  std::string error;
  if (!ParseDocument(document.text, parsed, &error)) {
    session.ReportUsage(what + " is not valid JSON" +
                        (document.text.empty() ? std::string(" (it is empty)") : ": " + error) +
                        ".");
    return false;
  }
  // text is set only on success; after a failure it keeps the caller's value.
  text = std::move(document.text);
  return true;
}

}  // namespace dvkelvane
