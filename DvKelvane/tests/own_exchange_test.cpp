// Finding one operation's own reply in a wire log that other threads append to as well.
#include <gtest/gtest.h>

#include "json_text.h"
#include "operations/own_exchange.h"

namespace dvkelvane {
namespace operations {
namespace {

// Writes one request and its reply as the log holds them: Exchange("a", "b") gives the lines "SDK
// S:a" and "SDK R:b". Joining several results gives the log of several exchanges in order.
std::string Exchange(const std::string& request, const std::string& reply) {
  return "SDK S:" + request + "\nSDK R:" + reply + "\n";
}

// The two creates differ in the key alone, so only the key can tell whose reply is whose.
const std::string kCreateA =
    R"({"_COMMAND":"CREATE","_COLLECTION":"_Asset","_KEY":"5&A","_VALUE":{}})";
const std::string kCreateB =
    R"({"_COMMAND":"CREATE","_COLLECTION":"_Asset","_KEY":"5&B","_VALUE":{}})";
const std::string kTaken = R"({"_ERROR":"ALREADY_EXISTS","_MESSAGE":"taken"})";
const std::string kSuccess = R"({"_ERROR":"SUCCESS"})";

// The result of ParseDocument is not checked, so the text given here must be valid JSON.
Json::Value Parsed(const std::string& text) {
  Json::Value value;
  ParseDocument(text, value);
  return value;
}

TEST(OwnExchange, TheReplyIsTheOneToTheOperationsOwnRequest) {
  // Each pattern lists, in order, the command, the collection, the key, the query and the items of
  // an update. Parts that do not matter to a case are left empty.
  struct Case {
    const char* name;
    std::string log;
    RequestPattern pattern;
    ReplyOutcome outcome;
    std::string error;
  };
  // The two queries differ only in "$limit". The pattern for the second names its members in the
  // other order, so it can match only by parsed value, not by text.
  const std::string find_page =
      R"({"_COMMAND":"FIND","_COLLECTION":"_Asset","_QUERY":{"$limit":2,"type":""}})";
  const std::string find_other =
      R"({"_COMMAND":"FIND","_COLLECTION":"_Asset","_QUERY":{"$limit":3,"type":""}})";
  // In the repeated request the refusal comes first and the success last, so taking the latest
  // match would give the wrong outcome. The last case leaves the collection empty although the
  // request names "_Asset": an empty part must match whatever was sent. Its reply also runs over
  // two lines, so a reply cannot be taken to end at the first line feed.
  const Case cases[] = {
      {"another thread's later exchange is not ours",
       Exchange(kCreateA, kTaken) + Exchange(kCreateB, kSuccess),
       {"CREATE", "_Asset", "5&A", {}},
       ReplyOutcome::kRefused,
       "ALREADY_EXISTS"},
      {"the same request twice: the refusal is the false's reason",
       Exchange(kCreateA, kTaken) + Exchange(kCreateA, kSuccess),
       {"CREATE", "_Asset", "5&A", {}},
       ReplyOutcome::kRefused,
       "ALREADY_EXISTS"},
      {"queries are told apart by their query",
       Exchange(find_page, R"({"_ERROR":"TOO_LARGE"})") + Exchange(find_other, kSuccess),
       {"FIND", "_Asset", "", Parsed(R"({"type":"","$limit":3})")},
       ReplyOutcome::kSucceeded,
       "SUCCESS"},
      {"unreachable",
       Exchange(kCreateB, kSuccess) + Exchange(kCreateA, "Communicate failed!!!"),
       {"CREATE", "_Asset", "5&A", {}},
       ReplyOutcome::kNoAnswer,
       ""},
      {"nothing of ours was sent",
       Exchange(kCreateB, kTaken),
       {"CREATE", "_Asset", "5&A", {}},
       ReplyOutcome::kNothingSent,
       ""},
      {"updates are told apart by their items",
       Exchange(R"({"_COMMAND":"UPDATE","_UPDATE":[{"_COLLECTION":"_Asset","_KEY":"5&A"}]})",
                R"({"_ERROR":"NOT_FOUND"})") +
           Exchange(R"({"_COMMAND":"UPDATE","_UPDATE":[{"_COLLECTION":"_Asset","_KEY":"5&B"}]})",
                    R"({"_ERROR":"BAD_UPDATE"})"),
       {"UPDATE", "", "", {}, {{"_Asset", "5&A"}}},
       ReplyOutcome::kRefused,
       "NOT_FOUND"},
      {"a reply with line breaks of its own",
       Exchange(kCreateA, "{\"_ERROR\":\n\"BAD_REQUEST\"}") + Exchange(kCreateB, kSuccess),
       {"CREATE", "", "5&A", {}},
       ReplyOutcome::kRefused,
       "BAD_REQUEST"},
  };
  for (const Case& c : cases) {
    const LastReply reply = OwnReplyIn(c.log, c.pattern);
    // For kNoAnswer and kNothingSent the error must be empty, since no "_ERROR" was received for
    // the operation.
    EXPECT_EQ(reply.outcome, c.outcome) << c.name;
    EXPECT_EQ(reply.error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace operations
}  // namespace dvkelvane
