/*
 * Turns the outcome of a call into output and an exit code. A success goes to out_ as a line or as
 * JSON. A failure is first put into words by DescribeFailure, then handed with its exit code to
 * the free function ReportError, which gets both streams and the JSON setting. The reporting
 * methods return the exit code, so a subcommand can return their result as its own.
 */
#include "session.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "error_report.h"
#include "exit_codes.h"
#include "json_text.h"

namespace dvkelvane {

// Only references are kept, so ops and the streams must outlive the session.
Session::Session(operations::Operations& ops, std::istream& in, std::ostream& out,
                 std::ostream& err, bool json)
    : ops_(ops), in_(in), out_(out), err_(err), json_(json) {}

int Session::PrintJson(const Json::Value& value) {
  out_ << PrettyJson(value) << '\n';
  return kExitSuccess;
}

int Session::ReportDone(const std::string& call, const std::string& line, Json::Value details) {
  if (!json()) {
    out_ << line << '\n';
    return kExitSuccess;
  }
  Json::Value result(Json::objectValue);
  // "RemoveAsset(...)" gives "RemoveAsset"; a call without a parenthesis is kept whole, as find
  // then returns npos.
  result["operation"] = call.substr(0, call.find('('));
  result["result"] = true;
  // Copied last, so a detail named "operation" or "result" would replace the member set above.
  for (const auto& name : details.getMemberNames()) result[name] = details[name];
  return PrintJson(result);
}

int Session::ReportFailure(const std::string& call, const operations::Failure& failure,
                           bool uses_service) {
  std::ostringstream text;
  const int exit_code = DescribeFailure(text, call, failure, uses_service);
  Json::Value members(Json::objectValue);
  members["operation"] = call.substr(0, call.find('('));
  // The qualifier is needed: inside the class the bare name finds only the two-argument member.
  return dvkelvane::ReportError(out_, err_, json_, exit_code, text.str(), members);
}

// The order of the cases matters: a raised error comes first, then calls that use no service, then
// an unknown cause, and only after these is the reply read.
int Session::DescribeFailure(std::ostream& text, const std::string& call,
                             const operations::Failure& failure, bool uses_service) const {
  using operations::FalseKind;
  if (failure.kind == FalseKind::kRaised) {
    if (failure.out_of_memory) {
      text << "DvKelvane: " << call << " ran out of memory.\n";
    } else {
      text << "DvKelvane: " << call << " raised an error: " << failure.raised << "\n"
           << "  A reply or stored document holds a number, an array or an object where the "
              "library reads a text.\n";
    }
    return kExitLibraryRaised;
  }
  const std::string& meaning = failure.meaning;
  text << "DvKelvane: " << call << " returned false";
  // Without the service there is no reply or log to point to, so the meaning is all that can be
  // told.
  if (!uses_service) {
    text << ".\n  This can mean: " << meaning << ".\n";
    return kExitOperationFalse;
  }
  // Of the cases below, only kNoAnswer changes this code.
  int exit_code = kExitOperationFalse;
  if (failure.kind == FalseKind::kUnknown) {
    // Without a wire log there is no reply to read; say what a false can mean.
    text << ".\n  This can mean: the service DvKelvaneSvc is not running or cannot be reached";
    if (!meaning.empty()) text << "; " << meaning;
    text << ".\n";
    return exit_code;
  }
  if (failure.kind == FalseKind::kLibraryVerdict) {
    text << (meaning.empty() ? "" : ": " + meaning) << ".\n";
  } else {
    text << ": " << FailureReason(failure.reply) << ".\n";
    if (failure.kind == FalseKind::kNothingSent && !meaning.empty()) {
      text << "  This can mean: " << meaning << ".\n";
    }
    if (failure.kind == FalseKind::kRefused && !failure.note.empty()) {
      text << "  Note: " << failure.note << ".\n";
    }
    if (!failure.hint.empty()) text << "  What to do: " << failure.hint << ".\n";
    if (failure.kind == FalseKind::kNoAnswer) {
      text << "  Start the service DvKelvaneSvc, or check that it serves this machine's "
              "endpoint.\n";
      exit_code = kExitNoAnswer;
    }
  }
  if (failure.kind == FalseKind::kNothingSent) return exit_code;  // no exchange to show
  if (ops_.log_requested()) {
    text << "  The wire log " << ops_.log_path() << " shows what was sent and what came back.\n";
  } else {
    text << "  Run again with --log FILE to see what was sent and what came back.\n";
  }
  return exit_code;
}

int Session::ReportUsage(const std::string& message) {
  return ReportError(kExitUsage, "DvKelvane: " + message + "\n");
}

int Session::ReportError(int exit_code, const std::string& text) {
  return dvkelvane::ReportError(out_, err_, json_, exit_code, text);
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // The backslash is escaped too; otherwise a text that ends in one would swallow the closing
    // quote. a"b becomes "a\"b".
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace dvkelvane
