#include "session.h"

#include <istream>
#include <ostream>

#include "exit_codes.h"
#include "json_text.h"

namespace dvkelvane {

Session::Session(DRVL_SDS::DvAppInfoDbV1& db, ExchangeLog& log, std::istream& in, std::ostream& out,
                 std::ostream& err, bool json)
    : db_(db), log_(log), in_(in), out_(out), err_(err), json_(json) {}

void Session::Calling(std::string call) {
  if (log_.OpenOnce()) db_.SetLogFile(log_.path());
  call_ = std::move(call);
  log_.Mark();
}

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

int Session::ReportFalse(const std::string& meaning, bool uses_service, const std::string& note) {
  err_ << "DvKelvane: " << call_ << " returned false";
  if (!uses_service) {
    err_ << ".\n  This can mean: " << meaning << ".\n";
    return kExitOperationFalse;
  }
  LastReply reply;
  int exit_code = kExitOperationFalse;
  if (!log_.LastReplySinceMark(reply)) {
    // Without a wire log there is no reply to read; say what a false can mean.
    err_ << ".\n  This can mean: the service DvKelvaneSvc is not running or cannot be reached";
    if (!meaning.empty()) err_ << "; " << meaning;
    err_ << ".\n";
  } else if (reply.outcome == ReplyOutcome::kSucceeded) {
    err_ << (meaning.empty() ? "" : ": " + meaning) << ".\n";
  } else {
    err_ << ": " << FailureReason(reply) << ".\n";
    if (reply.outcome == ReplyOutcome::kNothingSent && !meaning.empty()) {
      err_ << "  This can mean: " << meaning << ".\n";
    }
    if (reply.outcome == ReplyOutcome::kRefused && !note.empty()) {
      err_ << "  Note: " << note << ".\n";
    }
    if (reply.outcome == ReplyOutcome::kNoAnswer) {
      err_ << "  Start the service DvKelvaneSvc, or check that it serves this machine's "
              "endpoint.\n";
      exit_code = kExitNoAnswer;
    }
  }
  if (reply.outcome == ReplyOutcome::kNothingSent) return exit_code;  // no exchange to show
  if (log_.requested()) {
    err_ << "  The wire log " << log_.path() << " shows what was sent and what came back.\n";
  } else {
    err_ << "  Run again with --log FILE to see what was sent and what came back.\n";
  }
  return exit_code;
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
