// Reading the service's last reply back from a wire log: the reason that the manager and
// the web page give for a false.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "last_reply.h"

namespace dvkelvane {
namespace {

// Ends with a line break, so that the reply put behind it starts a line of its own, where the "SDK
// R:" marker counts.
const char kRequest[] = "SDK S:{\"_COMMAND\":\"VERSION\",\"_PROTOCOL\":\"SDS-V1\"}\n";

TEST(LastReply, TheLastExchangeOfTheLogGivesTheOutcomeAndTheReason) {
  struct Case {
    const char* name;
    std::string log;
    ReplyOutcome outcome;
    std::string reason;
  };
  // The cases cover what can follow a request: no log at all, the library's own text for a failed
  // connection, an empty reply, and JSON with or without "_ERROR". A refusal is any reply that
  // does not name SUCCESS, even a plain array.
  const Case cases[] = {
      {"empty log", "", ReplyOutcome::kNothingSent,
       "nothing was sent: the library refused the arguments"},
      {"unreachable", std::string(kRequest) + "SDK R:Communicate failed!!!\n",
       ReplyOutcome::kNoAnswer,
       "the service did not answer: it is not running or cannot be reached"},
      {"empty reply", std::string(kRequest) + "SDK R:\n", ReplyOutcome::kNoAnswer,
       "the service did not answer: it closed the connection without a reply"},
      {"refused with a message",
       std::string(kRequest) + "SDK R:{\"_ERROR\":\"TOO_LARGE\",\"_MESSAGE\":\"too big\"}\n",
       ReplyOutcome::kRefused, "refused by the service: TOO_LARGE: too big"},
      {"refused without a message", std::string(kRequest) + "SDK R:{\"_ERROR\":\"NOT_FOUND\"}\n",
       ReplyOutcome::kRefused, "refused by the service: NOT_FOUND"},
      {"reply without an error", std::string(kRequest) + "SDK R:[1,2]\n", ReplyOutcome::kRefused,
       "refused by the service with a reply that names no error: [1,2]"},
      {"success", std::string(kRequest) + "SDK R:{\"_ERROR\":\"SUCCESS\",\"_DATA\":[]}\n",
       ReplyOutcome::kSucceeded, ""},
      // Only the last exchange counts: a removal that failed late sent several requests.
      {"several exchanges",
       std::string(kRequest) + "SDK R:{\"_ERROR\":\"SUCCESS\"}\n" + kRequest +
           "SDK R:{\"_ERROR\":\"STORE_ERROR\",\"_MESSAGE\":\"disk full\"}\n",
       ReplyOutcome::kRefused, "refused by the service: STORE_ERROR: disk full"},
      // A reply with line breaks of its own runs to the end; "SDK R:" inside a line is text.
      {"reply over lines",
       std::string(kRequest) + "SDK R:{\"_ERROR\":\n\"BAD_VALUE\", \"x\":\"SDK R:\"}\n",
       ReplyOutcome::kRefused, "refused by the service: BAD_VALUE"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, since all cases share the same two checks.
    SCOPED_TRACE(c.name);
    const LastReply reply = LastReplyIn(c.log);
    EXPECT_EQ(reply.outcome, c.outcome);
    EXPECT_EQ(FailureReason(reply), c.reason);
  }
}

TEST(LastReply, OnlyExchangesAfterTheOffsetCount) {
  // The process id keeps test processes that run at the same time from writing to one file.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("dvkelvane-last-reply-" + std::to_string(getpid()) + ".log");
  std::filesystem::remove(path);
  // A log that does not exist yet ends at 0 and reads as empty, so the offset can be taken before
  // the first request creates the file.
  EXPECT_EQ(WireLogEnd(path.string()), 0u);
  EXPECT_EQ(LastReplyIn(WireLogSince(path.string(), 0)).outcome, ReplyOutcome::kNothingSent);
  { std::ofstream(path, std::ios::binary) << kRequest << "SDK R:{\"_ERROR\":\"NOT_FOUND\"}\n"; }
  // Marks the end of the first exchange; what is read from here on belongs to later requests.
  const std::uint64_t end = WireLogEnd(path.string());
  EXPECT_EQ(LastReplyIn(WireLogSince(path.string(), 0)).error, "NOT_FOUND");
  // The NOT_FOUND before the offset must not be reported as the outcome of a request that sent
  // nothing.
  EXPECT_EQ(LastReplyIn(WireLogSince(path.string(), end)).outcome, ReplyOutcome::kNothingSent);
  {
    // Appending keeps the first exchange in place, so the offset taken above still points to its
    // end.
    std::ofstream(path, std::ios::binary | std::ios::app)
        << kRequest << "SDK R:Communicate failed!!!\n";
  }
  // From the same offset only the new exchange is seen: no answer.
  EXPECT_EQ(LastReplyIn(WireLogSince(path.string(), end)).outcome, ReplyOutcome::kNoAnswer);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace dvkelvane
