/*
 * Works out why a call failed from what it left in the wire log. The log text is cut at the
 * caller's offset, its final reply is classified into a LastReply, and that is turned into words.
 * Nothing is remembered between the steps: the caller carries the offset and the LastReply along.
 */
#include "last_reply.h"

#include <fstream>
#include <iterator>

#include <json/reader.h>
#include <json/value.h>

namespace dvkelvane {
namespace {

const char kReplyPrefix[] = "SDK R:";
// sizeof counts the closing zero, so 7 - 1 gives the 6 characters of "SDK R:".
constexpr std::size_t kReplyPrefixLength = sizeof(kReplyPrefix) - 1;
const char kCommunicateFailed[] = "Communicate failed!!!";
constexpr std::size_t kQuotedReplyLimit = 200;

// The position of the last line that starts with "SDK R:", or npos.
std::size_t LastReplyLine(const std::string& log_text) {
  std::size_t at = log_text.rfind(kReplyPrefix);
  // The prefix may also occur inside a reply, so a match counts only at the start of the text or
  // after a line break; otherwise the search goes on further left.
  while (at != std::string::npos && at != 0 && log_text[at - 1] != '\n') {
    at = log_text.rfind(kReplyPrefix, at - 1);
  }
  return at;
}

std::string MemberText(const Json::Value& reply, const char* name) {
  // A missing member reads as null, which is not a string and so gives "". The caller must make
  // sure that reply is an object.
  const Json::Value& member = reply[name];
  return member.isString() ? member.asString() : "";
}

std::string Shortened(const std::string& text) {
  if (text.size() <= kQuotedReplyLimit) return text;
  return text.substr(0, kQuotedReplyLimit) + "...";
}

}  // namespace

std::uint64_t WireLogEnd(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return 0;
  const std::streamoff end = file.tellg();
  // tellg gives -1 on failure, which becomes 0 here.
  return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

std::string WireLogSince(const std::string& path, std::uint64_t offset) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::string();
  if (offset > WireLogEnd(path)) offset = 0;
  file.seekg(static_cast<std::streamoff>(offset));
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

LastReply LastReplyIn(const std::string& log_text) {
  LastReply last;
  const std::size_t line = LastReplyLine(log_text);
  if (line == std::string::npos) return last;
  // A reply may hold line breaks of its own; the last one runs to the end of the log.
  std::string reply = log_text.substr(line + kReplyPrefixLength);
  // One line break is dropped, the one that ends the log line, so that the comparisons below see
  // the bare reply.
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
  last.reply_text = reply;
  if (reply.empty() || reply == kCommunicateFailed) {
    last.outcome = ReplyOutcome::kNoAnswer;
    return last;
  }
  Json::Value parsed;
  Json::Reader reader;
  reader.parse(reply, parsed, false);
  if (parsed.isObject()) {
    last.error = MemberText(parsed, "_ERROR");
    last.message = MemberText(parsed, "_MESSAGE");
  }
  // A reply that is no object, or has no "_ERROR" text, leaves error empty and so counts as
  // refused; FailureReason then quotes the reply itself.
  last.outcome = last.error == "SUCCESS" ? ReplyOutcome::kSucceeded : ReplyOutcome::kRefused;
  return last;
}

std::string FailureReason(const LastReply& reply) {
  switch (reply.outcome) {
    case ReplyOutcome::kNothingSent:
      return "nothing was sent: the library refused the arguments";
    case ReplyOutcome::kNoAnswer:
      return reply.reply_text.empty()
                 ? "the service did not answer: it closed the connection without a reply"
                 : "the service did not answer: it is not running or cannot be reached";
    case ReplyOutcome::kRefused:
      if (reply.error.empty()) {
        return "refused by the service with a reply that names no error: " +
               Shortened(reply.reply_text);
      }
      return "refused by the service: " + reply.error +
             (reply.message.empty() ? "" : ": " + reply.message);
    case ReplyOutcome::kSucceeded:
      break;
  }
  return "";
}

}  // namespace dvkelvane
