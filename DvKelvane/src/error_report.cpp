/*
 * Writes an error text to one stream and, for --json, splits the same text by lines into an object
 * for the other, passing the exit code through unchanged.
 */
#include "error_report.h"

#include <ostream>
#include <sstream>

#include "json_text.h"

namespace dvkelvane {

int ReportError(std::ostream& out, std::ostream& err, bool json, int exit_code,
                const std::string& text, const Json::Value& members) {
  err << text;
  if (!json) return exit_code;
  static const std::string kPrefix = "DvKelvane: ";
  Json::Value report(Json::objectValue);
  Json::Value details(Json::arrayValue);
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  report["error"] =
      line.compare(0, kPrefix.size(), kPrefix) == 0 ? line.substr(kPrefix.size()) : line;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(' ');
    // Lines that are empty or hold only spaces add no detail.
    if (start != std::string::npos) details.append(line.substr(start));
  }
  report["details"] = details;
  report["exitCode"] = exit_code;
  if (members.isObject()) {
    // Copied last, so a member named "error" would replace the one set above.
    for (const std::string& name : members.getMemberNames()) report[name] = members[name];
  }
  out << PrettyJson(report) << '\n';
  return exit_code;
}

}  // namespace dvkelvane
