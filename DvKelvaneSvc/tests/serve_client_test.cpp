// The serving of one connection against a scripted stream: the faults that a real peer
// cannot be made to show on cue (pieces of any size, a client that stalls, a reply that
// cannot be written), with a clock that the script moves.
#include "server/serve_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "sdswire/json_read.h"
#include "store_fixture.h"

namespace dvksvc_test {
namespace {

using dvksvc::ClientStream;
using dvksvc::Clock;

// Plays a client from a queue of steps on its own clock, which starts at zero and moves only
// inside Read, so a timeout costs the test no real time. Deadlines given to Read are compared with
// that clock.
class ScriptedStream : public ClientStream {
 public:
  struct Step {
    std::string bytes;           // what one read returns
    std::chrono::seconds delay;  // how long the client takes before it
  };
  // The steps are taken by value because Read eats them up; the const case tables below stay
  // whole.
  explicit ScriptedStream(std::deque<Step> steps, bool then_end = true)
      : steps_(std::move(steps)), then_end_(then_end) {}

  ReadResult Read(char* buffer, std::size_t capacity, std::size_t& got,
                  Clock::time_point deadline) override {
    ++reads;
    if (steps_.empty()) {
      // With the script used up, then_end picks the ending: a close at once, or silence until the
      // deadline.
      if (then_end_) return ReadResult::kEnd;
      now_ = deadline;  // the client stalls for ever
      return ReadResult::kTimeout;
    }
    Step& step = steps_.front();
    // Reaching the deadline exactly already counts as a timeout. The time waited is taken off the
    // step, so a later Read waits only for the rest: at 8 s with a delay of 4 and a deadline at
    // 10, the clock stops at 10 and 2 s stay owed.
    if (now_ + step.delay >= deadline) {
      step.delay -= std::chrono::duration_cast<std::chrono::seconds>(deadline - now_);
      now_ = deadline;
      return ReadResult::kTimeout;
    }
    now_ += step.delay;
    // A step longer than the buffer is handed out over several reads. Its delay is cleared after
    // the first, so the remainder follows without further waiting.
    got = std::min(capacity, step.bytes.size());
    step.bytes.copy(buffer, got);
    step.bytes.erase(0, got);
    step.delay = {};
    if (step.bytes.empty()) steps_.pop_front();
    return ReadResult::kData;
  }
  bool WriteAll(const std::string& bytes, Clock::time_point) override {
    written += bytes;
    return true;
  }
  Clock::time_point Now() const override { return now_; }

  std::string written;
  int reads = 0;

 private:
  std::deque<Step> steps_;
  bool then_end_;
  Clock::time_point now_{};
};

class ServeClientTest : public StoreTest {
 protected:
  std::string Serve(ScriptedStream& stream, dvksvc::ServeLimits limits = {}) {
    dvksvc::ServiceLog log(nullptr);
    dvksvc::ServeClient(stream, *handler_, log, limits);
    return stream.written;
  }
  // A reply that does not parse is returned as text that equals no code, so the failed comparison
  // prints the reply itself.
  static std::string Code(const std::string& reply) {
    Json::Value value;
    if (!sdswire::ParseJson(reply, value)) return "not JSON: " + reply;
    return value["_ERROR"].asString();
  }
};

const char kVersion[] = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})";

TEST_F(ServeClientTest, ARequestInPiecesIsAnsweredOnceComplete) {
  const std::string request = kVersion;
  std::deque<ScriptedStream::Step> steps;
  // One step, and so one read, per byte. The stream stalls afterwards, so a read too many would
  // show both in the count and as a wait up to the deadline.
  for (char c : request) steps.push_back({std::string(1, c), std::chrono::seconds(0)});
  ScriptedStream stream(steps, /*then_end=*/false);
  EXPECT_EQ(Code(Serve(stream)), "SUCCESS");
  EXPECT_EQ(stream.reads, static_cast<int>(request.size()));  // no read after the last byte
}

TEST_F(ServeClientTest, BytesAfterTheValueAreNotPartOfTheRequest) {
  // The extra bytes open a second value that never ends. Were they taken as part of the request,
  // it could not be complete and the client would wait for its answer.
  ScriptedStream stream({{std::string(kVersion) + "{\"more\":", std::chrono::seconds(0)}}, false);
  EXPECT_EQ(Code(Serve(stream)), "SUCCESS");
}

TEST_F(ServeClientTest, ClientsThatNeverCompleteARequestGetAnErrorReply) {
  const struct {
    const char* name;
    std::deque<ScriptedStream::Step> steps;
    bool then_end;
    std::string code;  // empty: no reply at all
  } cases[] = {
      {"half then close", {{R"({"_COMMAND":"VERS)", std::chrono::seconds(0)}}, true, "BAD_REQUEST"},
      {"garbage", {{"}", std::chrono::seconds(0)}}, false, "BAD_REQUEST"},
      {"stalls", {{R"({"_COMMAND")", std::chrono::seconds(1)}}, false, "BAD_REQUEST"},
      {"slow drip past the limit",
       {{"{", std::chrono::seconds(4)},
        {R"("_COMMAND":"VERSION",)", std::chrono::seconds(4)},
        {R"("_PROTOCOL":"SDS-V1"})", std::chrono::seconds(4)}},
       false,
       "BAD_REQUEST"},
      {"connects and closes", {}, true, ""},
  };
  for (const auto& c : cases) {
    ScriptedStream stream(c.steps, c.then_end);
    const std::string reply = Serve(stream);
    if (c.code.empty()) {
      EXPECT_EQ(reply, "") << c.name;
    } else {
      EXPECT_EQ(Code(reply), c.code) << c.name;
    }
  }
  // Within the limit, a slow client is served.
  ScriptedStream slow({{"{", std::chrono::seconds(4)},
                       {R"("_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})", std::chrono::seconds(5)}},
                      false);
  // The pieces come at 4 s and 9 s. In the dripping case above they come at 4, 8 and 12 s, so the
  // time runs over the whole request and does not start again with each piece.
  EXPECT_EQ(Code(Serve(slow)), "SUCCESS");
}

TEST_F(ServeClientTest, RequestsOverTheSizeLimitAreRefused) {
  dvksvc::ServeLimits limits;
  limits.max_request_bytes = 1000;
  const std::string padded = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1","_PAD":")";
  // The padding text is 51 bytes long, so this request has 51 + 1000 + 2 = 1053 bytes against a
  // limit of 1000.
  ScriptedStream over({{padded + std::string(1000, 'x') + "\"}", std::chrono::seconds(0)}}, false);
  EXPECT_EQ(Code(Serve(over, limits)), "TOO_LARGE");

  // Fills up to the limit exactly: 51 bytes before the filler, 947 of filler and 2 to close the
  // string and the object. The limit itself is still allowed.
  const std::string exact = padded + std::string(1000 - padded.size() - 2, 'x') + "\"}";
  ASSERT_EQ(exact.size(), 1000u);
  ScriptedStream fits({{exact, std::chrono::seconds(0)}}, false);
  EXPECT_EQ(Code(Serve(fits, limits)), "SUCCESS");
}

}  // namespace
}  // namespace dvksvc_test
