// One client connection's life against scripted clients: pieces of any size, clients that
// stall, the size and budget bounds, a refused user, a reply taken in pieces. Time is the
// script's: the connection's clock is the fixture's now_, which the script moves.
#include "server/client_connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dvk_test/requests.h"
#include "sdswire/json_read.h"
#include "store_fixture.h"

namespace dvksvc_test {
namespace {

using dvksvc::ClientConnection;
using dvksvc::Clock;
using Phase = ClientConnection::Phase;
using std::chrono::seconds;

// Calls Received(), Ended(), Expired() and Sent() directly, with no socket, and checks the phase,
// deadline, reply and bytes held. A connection goes from kReading to kWriting once its request is
// complete or turned down, then to kDone, passing through kDiscarding if the client was refused at
// the start. Serve() plays a whole script; tests that check a phase in between drive a
// ClientConnection themselves. Arrival times are arguments, while the time a reply is ready comes
// from the context's clock.
struct Step {
  std::string bytes;  // what arrives
  seconds delay;      // after how long
};

class ClientConnectionTest : public StoreTest {
 protected:
  // The clock reads now_ when it is called, so moving now_ later also moves the time the
  // connection sees.
  dvksvc::ServeContext Context(dvksvc::ServeLimits limits = {}) {
    return dvksvc::ServeContext{*handler_, log_, budget_, limits, [this] { return now_; }};
  }

  // Runs the script; then_end: the client closes its side after it, else it stalls. Returns
  // the whole reply ("" when there is none).
  std::string Serve(const std::vector<Step>& steps, bool then_end, dvksvc::ServeLimits limits = {},
                    const dvksvc::Status& refusal = {}) {
    const dvksvc::ServeContext context = Context(limits);
    // Opened at the current now_, which earlier calls in the same test may have moved; the
    // deadlines count from here.
    ClientConnection connection(context, now_, 0, refusal);
    for (const Step& step : steps) {
      now_ += step.delay;
      // Checked before the bytes are handed over, and a deadline reached exactly has passed: a
      // first byte delayed by 3 s meets the 3 s deadline and is never received.
      if (now_ >= connection.deadline()) {
        connection.Expired();
        break;
      }
      if (connection.Received(step.bytes, now_) != Phase::kReading) break;
    }
    if (connection.phase() == Phase::kReading) {
      if (then_end) {
        connection.Ended();
      } else {
        // Whichever deadline applies by then: 3 s after opening if no byte came, 10 s if one did.
        now_ = connection.deadline();
        connection.Expired();
      }
    }
    return Drain(connection);
  }

  // Acts as a client that takes everything offered. The loop ends in kDone or, for a refused
  // client, in kDiscarding; a connection already done gives an empty string.
  static std::string Drain(ClientConnection& connection) {
    std::string reply;
    while (connection.phase() == Phase::kWriting) {
      reply += std::string(connection.unsent());
      connection.Sent(connection.unsent().size());
    }
    return reply;
  }

  // A success carries a code too. Text that does not parse comes back with a prefix, so it matches
  // no code and shows in the failed check.
  static std::string ReplyCode(const std::string& reply) {
    Json::Value value;
    if (!sdswire::ParseJson(reply, value)) return "not JSON: " + reply;
    return value["_ERROR"].asString();
  }

  Clock::time_point now_{};
  dvksvc::ServiceLog log_{nullptr};
  // Far more than these requests need; tests of the memory bound build small budgets of their own.
  // Connections share it, so held() at zero shows that none of them kept bytes.
  dvksvc::MemoryBudget budget_{1u << 30, 1u << 30, 1u << 20};
};

const char kVersion[] = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})";

TEST_F(ClientConnectionTest, ARequestInPiecesIsServedOnTheByteThatCompletesIt) {
  const std::string request = kVersion;
  const dvksvc::ServeContext context = Context();
  ClientConnection connection(context, Clock::time_point{});
  // Stops before the closing brace, without which the object is incomplete.
  for (std::size_t i = 0; i + 1 < request.size(); ++i) {
    ASSERT_EQ(connection.Received(request.substr(i, 1), {}), Phase::kReading) << i;
  }
  ASSERT_EQ(connection.Received(request.substr(request.size() - 1), {}), Phase::kWriting);
  EXPECT_EQ(ReplyCode(Drain(connection)), "SUCCESS");
  EXPECT_EQ(connection.phase(), Phase::kDone);
  EXPECT_EQ(budget_.held(), 0u);
}

// The extra bytes open a second object that is never closed. Were they read as part of the
// request, it would not parse.
TEST_F(ClientConnectionTest, BytesAfterTheValueAreNotPartOfTheRequest) {
  EXPECT_EQ(ReplyCode(Serve({{std::string(kVersion) + "{\"more\":", seconds(0)}}, false)),
            "SUCCESS");
}

TEST_F(ClientConnectionTest, ClientsThatNeverCompleteARequestGetAnErrorReply) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool then_end;
    std::string code;  // empty: no reply at all
  } cases[] = {
      {"half then close", {{R"({"_COMMAND":"VERS)", seconds(0)}}, true, "BAD_REQUEST"},
      {"garbage", {{"}", seconds(0)}}, false, "BAD_REQUEST"},
      {"stalls", {{R"({"_COMMAND")", seconds(1)}}, false, "BAD_REQUEST"},
      {"first byte too late", {{kVersion, seconds(3)}}, false, "BAD_REQUEST"},
      {"slow drip past the limit",
       {{"{", seconds(4)},
        {R"("_COMMAND":"VERSION",)", seconds(4)},
        {R"("_PROTOCOL":"SDS-V1"})", seconds(4)}},
       false,
       "BAD_REQUEST"},
      {"connects and closes", {}, true, ""},
  };
  for (const auto& c : cases) {
    const std::string reply = Serve(c.steps, c.then_end);
    // Compared as it stands, since ReplyCode() would turn an empty reply into a "not JSON" text.
    if (c.code.empty()) {
      EXPECT_EQ(reply, "") << c.name;
    } else {
      EXPECT_EQ(ReplyCode(reply), c.code) << c.name;
    }
  }
  // Within the limit, a slow client is served.
  EXPECT_EQ(ReplyCode(Serve(
                {{"{", seconds(2)}, {R"("_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})", seconds(7)}},
                false)),
            "SUCCESS");
  EXPECT_EQ(budget_.held(), 0u);
}

TEST_F(ClientConnectionTest, RequestsOverTheSizeLimitAreRefused) {
  dvksvc::ServeLimits limits;
  limits.max_request_bytes = 1000;
  const std::string padded = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1","_PAD":")";
  // The prefix is 51 bytes, so this request has 51 + 1000 + 2 = 1053, over the limit of 1000.
  EXPECT_EQ(
      ReplyCode(Serve({{padded + std::string(1000, 'x') + "\"}", seconds(0)}}, false, limits)),
      "TOO_LARGE");

  // The 2 is for the closing quote and brace: 51 + 947 + 2 = 1000. A request of exactly the limit
  // is still served.
  const std::string exact = padded + std::string(1000 - padded.size() - 2, 'x') + "\"}";
  ASSERT_EQ(exact.size(), 1000u);
  EXPECT_EQ(ReplyCode(Serve({{exact, seconds(0)}}, false, limits)), "SUCCESS");
}

TEST_F(ClientConnectionTest, RequestsPastTheBytesHeldAtOnceAreRefusedUntilOthersAreDone) {
  dvksvc::MemoryBudget small(1000, 1000, 0);
  const dvksvc::ServeContext context{*handler_, log_, small, dvksvc::ServeLimits{},
                                     [this] { return now_; }};
  const std::string padded = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1","_PAD":")";
  auto first = std::make_unique<ClientConnection>(context, Clock::time_point{});
  // Left unfinished so that its 51 + 700 = 751 bytes stay held while the next client sends.
  ASSERT_EQ(first->Received(padded + std::string(700, 'x'), {}), Phase::kReading);

  ClientConnection second(context, Clock::time_point{});
  // These 351 bytes would bring the total to 1102, over the 1000 allowed, so the refusal comes
  // before the request is complete.
  ASSERT_EQ(second.Received(padded + std::string(300, 'x'), {}), Phase::kWriting);
  const std::string refused = Drain(second);
  EXPECT_EQ(ReplyCode(refused), "TOO_LARGE");
  // A single request over its size limit gets the same code; the text tells which bound was hit.
  EXPECT_NE(refused.find("at once"), std::string::npos) << refused;

  // A client that goes gives its bytes back.
  first.reset();
  EXPECT_EQ(small.held(), 0u);
  ClientConnection third(context, Clock::time_point{});
  ASSERT_EQ(third.Received(padded + "x\"}", {}), Phase::kWriting);
  EXPECT_EQ(ReplyCode(Drain(third)), "SUCCESS");
  EXPECT_EQ(small.held(), 0u);
}

// The refusal puts the connection in kWriting from the start, so the CREATE is not served although
// it is complete. The FIND then runs without that refusal, and NOT_FOUND shows that nothing was
// written.
TEST_F(ClientConnectionTest, ARefusedUserGetsAccessDeniedAndTheStoreIsNotTouched) {
  const std::string create =
      R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1","_COLLECTION":"_C","_KEY":"k","_DATA":{}})";
  const std::string reply =
      Serve({{create, seconds(0)}}, false, {},
            dvksvc::Status::Error(dvksvc::ErrorCode::kAccessDenied, "user 1234 may not"));
  EXPECT_EQ(ReplyCode(reply), "ACCESS_DENIED");
  EXPECT_NE(reply.find("user 1234"), std::string::npos) << reply;
  EXPECT_EQ(
      StoreTest::Code(R"({"_COMMAND":"FIND","_PROTOCOL":"SDS-V1","_COLLECTION":"_C","_KEY":"k"})"),
      "NOT_FOUND");
}

TEST_F(ClientConnectionTest, AReplyGoesInPiecesAndAStalledReaderIsDroppedAtItsDeadline) {
  const dvksvc::ServeContext context = Context();
  const Clock::time_point start = now_;
  ClientConnection connection(context, start);
  // Moved as well as passed to Received(), because the reply's deadline is taken from the
  // context's clock: 9 + 10 = 19 s.
  now_ = start + seconds(9);
  ASSERT_EQ(connection.Received(kVersion, now_), Phase::kWriting);
  // The reply has its own time, from when it is ready.
  EXPECT_EQ(connection.deadline(), start + seconds(19));
  const std::string whole(connection.unsent());
  EXPECT_EQ(connection.Sent(3), Phase::kWriting);
  EXPECT_EQ(connection.unsent(), whole.substr(3));
  // Expiry while writing drops the rest of the reply; while reading, it produces an error reply
  // instead.
  EXPECT_EQ(connection.Expired(), Phase::kDone);
}

TEST_F(ClientConnectionTest, AReplyThatTookLongToMakeStillHasItsWholeTime) {
  // The request's last byte came at 9 s; serving it took 12 s (a write that waited on the
  // store), so the reply was ready at 21 s. Its deadline counts from then, not from the
  // byte: a reply whose deadline had passed before it was made would be dropped unsent,
  // though its write was committed.
  const Clock::time_point start = now_;
  const std::string create = dvk_test::CreateRequest("c", "k", "{}");
  const dvksvc::ServeContext slow{*handler_, log_, budget_, dvksvc::ServeLimits{},
                                  [&] { return start + seconds(21); }};
  ClientConnection served(slow, start);
  ASSERT_EQ(served.Received(create.substr(0, 1), start + seconds(1)), Phase::kReading);
  ASSERT_EQ(served.Received(create.substr(1), start + seconds(9)), Phase::kWriting);
  // This is 21 + 10. Counted from the last byte it would be 19 s, already past when the reply was
  // ready.
  EXPECT_EQ(served.deadline(), start + seconds(31));
  EXPECT_EQ(ReplyCode(Drain(served)), "SUCCESS");
}

TEST_F(ClientConnectionTest, ARefusedClientIsAnsweredAtOnceAndWhatItSendsIsDroppedUpToABound) {
  dvksvc::ServeLimits limits;
  limits.refused_discard_bytes = 1000;
  const dvksvc::ServeContext context = Context(limits);
  const dvksvc::Status refusal =
      dvksvc::Status::Error(dvksvc::ErrorCode::kAccessDenied, "user 5 may not use this service");
  for (const bool sends_on : {true, false}) {
    ClientConnection connection(context, {}, 5, refusal);
    ASSERT_EQ(connection.phase(), Phase::kWriting);  // before any byte came
    // Bytes that come while the refusal is being written count towards the bound too: 600 here and
    // 300 below make 900, and the last 100 reach 1000, which ends the connection.
    EXPECT_EQ(connection.Received(std::string(600, 'x'), {}), Phase::kWriting);
    EXPECT_EQ(ReplyCode(Drain(connection)), "ACCESS_DENIED");
    ASSERT_EQ(connection.phase(), Phase::kDiscarding);
    if (sends_on) {
      EXPECT_EQ(connection.Received(std::string(300, 'x'), {}), Phase::kDiscarding);
      EXPECT_EQ(connection.Received(std::string(100, 'x'), {}), Phase::kDone);
    } else {
      EXPECT_EQ(connection.Ended(), Phase::kDone);
    }
    EXPECT_EQ(budget_.held(), 0u);
  }
}

TEST_F(ClientConnectionTest, AReplyIsHeldWithinTheBudgetUntilWrittenOrExpired) {
  ASSERT_EQ(Code(dvk_test::CreateRequest("_C", "k", R"({"v":")" + std::string(2000, 'v') + "\"}")),
            "SUCCESS");
  const std::string find = dvk_test::FindRequest("_C", "k");
  // Room for one FIND's reservation, not for its reply beside another.
  const std::size_t capacity = handler_->FindReplyReservation() + 1000;
  dvksvc::MemoryBudget budget(capacity, capacity, 0);
  const dvksvc::ServeContext context{*handler_, log_, budget, dvksvc::ServeLimits{}};
  const Clock::time_point start{};

  ClientConnection unread(context, start, 1);
  ASSERT_EQ(unread.Received(find, start), Phase::kWriting);
  const std::size_t reply_size = unread.unsent().size();
  EXPECT_GT(reply_size, 2000u);
  // Only the reply's real size is still held, not the larger reservation made before it was built.
  EXPECT_EQ(budget.held(), reply_size);
  // The second reply has no room beside it: refused before it is made, naming the limit.
  ClientConnection refused(context, start, 2);
  // Over 2000 bytes are held and this FIND needs its full reservation, but the capacity leaves
  // only 1000 beyond one reservation.
  ASSERT_EQ(refused.Received(find, start), Phase::kWriting);
  const std::string refusal = Drain(refused);
  EXPECT_EQ(ReplyCode(refusal), "TOO_LARGE");
  EXPECT_NE(refusal.find(std::to_string(capacity) + " bytes"), std::string::npos) << refusal;
  // An unread reply stops costing at its deadline; a written one once written.
  EXPECT_EQ(unread.Expired(), Phase::kDone);
  EXPECT_EQ(budget.held(), 0u);
  ClientConnection read(context, start, 2);
  ASSERT_EQ(read.Received(find, start), Phase::kWriting);
  EXPECT_EQ(ReplyCode(Drain(read)), "SUCCESS");
  EXPECT_EQ(budget.held(), 0u);
}

TEST_F(ClientConnectionTest, TheFirstByteHasADeadlineOfItsOwnBeforeTheWholeRequests) {
  const dvksvc::ServeContext context = Context();
  const Clock::time_point start{};
  ClientConnection silent(context, start);
  EXPECT_EQ(silent.deadline(), start + seconds(3));
  ASSERT_EQ(silent.Expired(), Phase::kWriting);
  const std::string reply = Drain(silent);
  EXPECT_EQ(ReplyCode(reply), "BAD_REQUEST");
  // The text tells this deadline from the whole request's, which gives the same code.
  EXPECT_NE(reply.find("began"), std::string::npos) << reply;

  ClientConnection started(context, start);
  ASSERT_EQ(started.Received("{", start + seconds(1)), Phase::kReading);
  // Counted from the opening, not from the first byte at 1 s, so a slow sender does not gain time
  // by starting.
  EXPECT_EQ(started.deadline(), start + seconds(10));
}

}  // namespace
}  // namespace dvksvc_test
