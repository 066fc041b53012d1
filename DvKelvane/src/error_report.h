// How the manager reports an error: the text for people on standard error and, with
// --json, one JSON object on standard output as well, so that a program reading the output
// learns why no result came. The exit code stays the same either way.
#ifndef DVKELVANE_ERROR_REPORT_H
#define DVKELVANE_ERROR_REPORT_H

#include <iosfwd>
#include <string>

#include <json/value.h>

namespace dvkelvane {

// text: lines that each end in a line break, the first one "DvKelvane: what went wrong".
// With json, out gets {"error": that first line without "DvKelvane: ", "details": [the
// other lines, trimmed], "exitCode": exit_code} and members. Returns exit_code.
int ReportError(std::ostream& out, std::ostream& err, bool json, int exit_code,
                const std::string& text, const Json::Value& members = Json::Value());

}  // namespace dvkelvane

#endif  // DVKELVANE_ERROR_REPORT_H
