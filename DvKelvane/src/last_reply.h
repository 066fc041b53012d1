// What the service answered last, read back from a wire log ("SDK S:" and "SDK R:" lines),
// and the reason that it gives for a false: the library returns a bare false, but every
// exchange leaves the service's reply, with its "_ERROR" and "_MESSAGE", in the wire log.
//
// Use: note WireLogEnd(path) before the call, make the call with that path set through
// SetLogFile, and after a false read WireLogSince(path, offset) for what came back. Only the
// exchanges written after offset count, so a log shared with earlier runs is no harm.
#ifndef DVKELVANE_LAST_REPLY_H
#define DVKELVANE_LAST_REPLY_H

#include <cstdint>
#include <string>

namespace dvkelvane {

enum class ReplyOutcome {
  kNothingSent,  // no exchange after the offset: the library refused the arguments itself
  kNoAnswer,     // the service could not be reached, or closed without a reply
  kRefused,      // the service answered with an "_ERROR" other than "SUCCESS"
  kSucceeded,    // the service answered "SUCCESS": the false is the library's own verdict
};

struct LastReply {
  ReplyOutcome outcome = ReplyOutcome::kNothingSent;
  std::string error;       // the reply's "_ERROR" when it is a string, else empty
  std::string message;     // the reply's "_MESSAGE" when it is a string, else empty
  std::string reply_text;  // the reply as logged ("Communicate failed!!!" when unreachable)
};

// The size of the wire log at path in bytes; 0 when it does not exist yet.
std::uint64_t WireLogEnd(const std::string& path);

// The text of the wire log at path after the byte offset: all of it when the log is shorter
// than offset (it was cut down meanwhile), empty when it cannot be read.
std::string WireLogSince(const std::string& path, std::uint64_t offset);

// The last exchange in wire-log text.
LastReply LastReplyIn(const std::string& log_text);

// Why the call failed, in words for an error line, e.g. "refused by the service: TOO_LARGE:
// the item is larger than ..." or "the service did not answer"; empty for kSucceeded, where
// only the caller knows what the false meant.
std::string FailureReason(const LastReply& reply);

}  // namespace dvkelvane

#endif  // DVKELVANE_LAST_REPLY_H
