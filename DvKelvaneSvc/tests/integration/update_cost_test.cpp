// The real service with an UPDATE whose operations each reach a large array: answered in
// bounded time or refused whole, and no other write waits long behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dvk_test/sanitizer_slowdown.h"
#include "integration_fixture.h"
#include "sdswire/json_read.h"

namespace dvksvc_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kElements = 200000;
constexpr int kOperations = 999;

// {"l":["0","1",...,"9","0",...]} with kElements elements.
std::string LargeArrayItem() {
  std::string text = R"({"l":[)";
  for (int i = 0; i < kElements; ++i) {
    if (i != 0) text += ',';
    text += '"' + std::to_string(i % 10) + '"';
  }
  return text + "]}";
}

class UpdateCostTest : public LiveServiceTest {
 protected:
  std::string StoredArray() {
    Json::Value reply;
    sdswire::ParseJson(Exchange(dvk_test::FindRequest("c", "big")), reply);
    return reply["_DATA"][0]["_DATA"]["l"].toStyledString();
  }
};

TEST_F(UpdateCostTest, NineHundredNinetyNineOperationsOnALargeArrayAreAnsweredOrRefusedInTime) {
  ASSERT_EQ(ErrorOf(Exchange(dvk_test::CreateRequest("c", "big", LargeArrayItem()))), "SUCCESS");
  // Pulls only: one pass over the array. Pulls between pushes: a pass each, past the limit.
  std::vector<dvk_test::Op> pulls;
  std::vector<dvk_test::Op> pulls_and_pushes;
  for (int i = 0; i < kOperations; ++i) {
    pulls.push_back({"l", "$pull", i == 0 ? "3" : "absent" + std::to_string(i)});
    pulls_and_pushes.push_back(i % 2 == 0 ? dvk_test::Op{"l", "$pull", "absent"}
                                          : dvk_test::Op{"l", "$push", "p"});
  }
  const struct {
    const char* name;
    const std::vector<dvk_test::Op>& operations;
    const char* error;
  } cases[] = {
      {"pulls", pulls, "SUCCESS"},
      {"pulls between pushes", pulls_and_pushes, "BAD_UPDATE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = StoredArray();
    std::atomic<bool> done{false};
    Clock::duration longest_create{};
    std::thread writer([&] {
      for (int i = 0; !done; ++i) {
        const auto start = Clock::now();
        const std::string reply = Exchange(
            dvk_test::CreateRequest("other", std::string(c.name) + std::to_string(i), "{}"));
        longest_create = std::max(longest_create, Clock::now() - start);
        EXPECT_EQ(ErrorOf(reply), "SUCCESS") << reply;
      }
    });
    const auto start = Clock::now();
    const std::string reply =
        Exchange(dvk_test::UpdateRequest({dvk_test::ItemUpdate("c", "big", c.operations)}));
    const auto took = Clock::now() - start;
    done = true;
    writer.join();

    EXPECT_EQ(ErrorOf(reply), c.error) << reply;
    using std::chrono::milliseconds;
    RecordProperty(std::string(c.name) + " ms",
                   static_cast<int>(std::chrono::duration_cast<milliseconds>(took).count()));
    RecordProperty(
        std::string(c.name) + " longest create ms",
        static_cast<int>(std::chrono::duration_cast<milliseconds>(longest_create).count()));
    // Fault catchers, far from the figures expected (some 100 ms in a release build, a few
    // times that in a debug build on a busy machine, more under the sanitizers) and from the
    // fault (each pull copying the array: 98 s).
    EXPECT_LT(took, dvk_test::Scaled(std::chrono::seconds(10)));
    EXPECT_LT(longest_create, dvk_test::Scaled(std::chrono::seconds(10)));
    const std::string after = StoredArray();
    if (ErrorOf(reply) == "SUCCESS") {
      EXPECT_EQ(after.find("\"3\""), std::string::npos);
      EXPECT_NE(after.find("\"4\""), std::string::npos);
    } else {
      EXPECT_NE(reply.find(std::to_string(1000000)), std::string::npos) << reply;
      EXPECT_EQ(after, before);
    }
  }
}

}  // namespace
}  // namespace dvksvc_test
