#include "session.h"

#include <istream>
#include <ostream>

#include "exit_codes.h"
#include "json_text.h"

namespace dvkelvane {

Session::Session(DRVL_SDS::DvAppInfoDbV1& db, const GlobalOptions& options, std::istream& in,
                 std::ostream& out, std::ostream& err)
    : db_(db), options_(options), in_(in), out_(out), err_(err) {}

int Session::PrintJson(const Json::Value& value) {
  out_ << PrettyJson(value) << '\n';
  return kExitSuccess;
}

int Session::ReportDone(const std::string& line, Json::Value details) {
  if (!json()) {
    out_ << line << '\n';
    return kExitSuccess;
  }
  Json::Value result(Json::objectValue);
  result["operation"] = call_.substr(0, call_.find('('));
  result["result"] = true;
  for (const auto& name : details.getMemberNames()) result[name] = details[name];
  return PrintJson(result);
}

int Session::ReportFalse(const std::string& meanings, bool usesService) {
  err_ << "DvKelvane: " << call_ << " returned false.\n";
  if (!usesService) {
    err_ << "  This can mean: " << meanings << ".\n";
    return kExitOperationFalse;
  }
  err_ << "  This can mean: the service DvKelvaneSvc is not running or cannot be reached";
  if (!meanings.empty()) err_ << "; " << meanings;
  err_ << ".\n";
  err_ << "  The library gives no reason; ";
  if (options_.logPath.empty()) {
    err_ << "run again with --log FILE to see what was sent and what came back.\n";
  } else {
    err_ << "the wire log " << options_.logPath << " shows what was sent and what came back.\n";
  }
  return kExitOperationFalse;
}

int Session::ReportUsage(const std::string& message) {
  err_ << "DvKelvane: " << message << "\n";
  return kExitUsage;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace dvkelvane
