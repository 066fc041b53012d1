// What a subcommand works with once the command line has been parsed: the interface object,
// the global options, the streams, and the ways to report a result or a failure.
#ifndef DVKELVANE_SESSION_H
#define DVKELVANE_SESSION_H

#include <functional>
#include <iosfwd>
#include <string>

#include <json/value.h>

#include "DvKelvaneSvcInt.h"
#include "exchange_log.h"

namespace dvkelvane {

struct GlobalOptions {
  bool json = false;     // machine-readable JSON on standard output instead of tables
  std::string log_path;  // wire-log file; empty for none
};

class Session {
 public:
  // log is the wire log that db exchanges through.
  Session(DRVL_SDS::DvAppInfoDbV1& db, ExchangeLog& log, std::istream& in, std::ostream& out,
          std::ostream& err, bool json);

  DRVL_SDS::DvAppInfoDbV1& db() { return db_; }
  bool json() const { return json_; }
  std::istream& in() { return in_; }
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }

  // Names the library call about to be made, e.g. GetAsset(type "5", id "U1"), so that an
  // exception it raises or a false it returns can be reported with it, and notes where its
  // exchanges start in the wire log.
  void Calling(std::string call);
  const std::string& call() const { return call_; }

  // Prints a document, pretty for people, the same JSON with --json. Returns 0.
  int PrintJson(const Json::Value& value);

  // Reports a change that succeeded: line for people, {"operation", "result": true} and
  // the given members for programs. Returns 0.
  int ReportDone(const std::string& line, Json::Value details = Json::Value(Json::objectValue));

  // Reports on stderr that the named call returned false, with the reason read from the
  // service's last reply: the exit code 4 when the service did not answer, else 1. meaning
  // says what the false means when the service answered "SUCCESS" (the library's own
  // verdict, such as nothing found) or nothing was sent; note follows a refusal by the
  // service. uses_service is false for the calls that never reach the service.
  int ReportFalse(const std::string& meaning, bool uses_service = true,
                  const std::string& note = "");

  // Reports a wrong argument found after parsing (a document that is not JSON, an
  // unreadable file). Returns the exit code 2.
  int ReportUsage(const std::string& message);

 private:
  DRVL_SDS::DvAppInfoDbV1& db_;
  ExchangeLog& log_;
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  const bool json_;
  std::string call_;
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
