// What a subcommand works with once the command line has been parsed: the interface object,
// the global options, the streams, and the ways to report a result or a failure.
#ifndef DVKELVANE_SESSION_H
#define DVKELVANE_SESSION_H

#include <functional>
#include <iosfwd>
#include <string>

#include <json/value.h>

#include "operations/operations.h"

namespace dvkelvane {

struct GlobalOptions {
  bool json = false;     // machine-readable JSON on standard output instead of tables
  std::string log_path;  // wire-log file; empty for none
};

class Session {
 public:
  Session(operations::Operations& ops, std::istream& in, std::ostream& out, std::ostream& err,
          bool json);

  operations::Operations& ops() { return ops_; }
  bool json() const { return json_; }
  std::istream& in() { return in_; }
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }

  // Prints a document, pretty for people, the same JSON with --json. Returns 0.
  int PrintJson(const Json::Value& value);

  // Reports that call succeeded in changing something: line for people, {"operation",
  // "result": true} and the given members for programs. Returns 0.
  int ReportDone(const std::string& call, const std::string& line,
                 Json::Value details = Json::Value(Json::objectValue));

  // Reports that call failed, with the reason that the operation found (see
  // error_report.h): the exit code 3 when the library raised an error, 4 when the service
  // did not answer, else 1. uses_service is false for the calls that never reach the
  // service.
  int ReportFailure(const std::string& call, const operations::Failure& failure,
                    bool uses_service = true);
  template <typename Value>
  int ReportFailure(const operations::Result<Value>& result) {
    return ReportFailure(result.call, result.failure);
  }

  // Reports a wrong argument found after parsing (a document that is not JSON, an
  // unreadable file). Returns the exit code 2.
  int ReportUsage(const std::string& message);

  // Reports text, lines that start with "DvKelvane: ", as error_report.h does; returns
  // exit_code.
  int ReportError(int exit_code, const std::string& text);

 private:
  // Writes why call failed to text; returns the exit code.
  int DescribeFailure(std::ostream& text, const std::string& call,
                      const operations::Failure& failure, bool uses_service) const;

  operations::Operations& ops_;
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  const bool json_;
};

using Action = std::function<int(Session&)>;

// What the parsed command line asks for: the options and the chosen subcommand's work.
struct Invocation {
  GlobalOptions options;
  Action action;
};

// A text quoted for messages: "5", with inner quotes escaped.
std::string Quoted(const std::string& text);

}  // namespace dvkelvane

#endif  // DVKELVANE_SESSION_H
