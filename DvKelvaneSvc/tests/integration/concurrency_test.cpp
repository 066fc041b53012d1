// Many clients at once against the real service: nothing is lost, nothing is mixed up.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "integration_fixture.h"
#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"

namespace dvksvc_test {
namespace {

// Helpers turn each create, push or find into one request to the running service, and both tests
// call them from several threads at once, sharing collection "c". Writes come back as the reply's
// error code, finds as the parsed reply. Threads only record what went wrong; the main thread
// joins them all before it reads those records and asserts. One test has the threads contend for a
// single item, the other gives each thread keys of its own.
class ConcurrencyTest : public LiveServiceTest {
 protected:
  static Json::Value Parsed(const std::string& reply) {
    Json::Value value;
    sdswire::ParseJson(reply, value);
    return value;
  }
  std::string Create(const std::string& key, const std::string& value) {
    return ErrorOf(Exchange(dvk_test::CreateRequest("c", key, value)));
  }
  std::string Push(const std::string& key, const std::string& path, const std::string& value) {
    return ErrorOf(Exchange(
        dvk_test::UpdateRequest({dvk_test::ItemUpdate("c", key, {{path, "$push", value}})})));
  }
  Json::Value Find(const std::string& key, const std::string& query_text = "") {
    return Parsed(Exchange(dvk_test::FindRequest("c", key, query_text)));
  }
};

TEST_F(ConcurrencyTest, EightThreadsPushingToOneArrayLoseNothing) {
  ASSERT_EQ(Create("shared", "{}"), "SUCCESS");
  constexpr int kThreads = 8;
  constexpr int kPushes = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPushes; ++i) {
        if (Push("shared", "list", std::to_string(t) + ":" + std::to_string(i)) != "SUCCESS") {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const Json::Value list = Find("shared")["_DATA"][0]["_DATA"]["list"];
  // Every pushed text is unique, such as "3:17", so the set also catches one push lost while
  // another was stored twice, which would leave the list's length at 1200.
  std::set<std::string> values;
  for (const Json::Value& value : list) values.insert(value.asString());
  EXPECT_EQ(list.size(), static_cast<Json::ArrayIndex>(kThreads * kPushes));
  EXPECT_EQ(values.size(), static_cast<std::size_t>(kThreads * kPushes));
}

TEST_F(ConcurrencyTest, SixteenThreadsOfMixedOperationsEachSeeTheirOwnWrites) {
  constexpr int kThreads = 16;
  constexpr int kRounds = 40;
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string owner = "t" + std::to_string(t);
      auto check = [&](bool ok, const std::string& what) {
        // Keeps the thread's first failure only, since later ones may just follow from it. Each
        // thread writes its own element of a vector sized beforehand, so no lock is needed.
        if (!ok && errors[t].empty()) errors[t] = what;
      };
      for (int i = 0; i < kRounds; ++i) {
        const std::string key = owner + "-" + std::to_string(i);
        check(Create(key, R"({"owner":")" + owner + R"(","state":"new"})") == "SUCCESS",
              "create " + key);
        // Had this second create replaced the item, the owner check below would fail too.
        check(Create(key, "{}") == "ALREADY_EXISTS", "create twice " + key);
        check(Push(key, "log", "a") == "SUCCESS", "push " + key);
        const Json::Value found = Find(key);
        check(found["_DATA"][0]["_DATA"]["owner"] == owner, "find " + key);
        check(ErrorOf(Exchange(dvk_test::kVersionRequest)) == "SUCCESS", "version");
        if (i % 2 == 0) {
          check(ErrorOf(Exchange(dvk_test::DeleteRequest("c", key))) == "SUCCESS", "delete " + key);
        }
      }
      // The thread's own items, by a query on a member value: the odd rounds remain.
      const Json::Value mine = Find("", R"({"owner":")" + owner + R"("})");
      std::set<std::string> keys;
      for (const Json::Value& item : mine["_DATA"]) keys.insert(item["_KEY"].asString());
      // Rounds 1, 3 to 39 leave 20 keys. The match must be exact: items of "t10" turning up for
      // "t1" would fail the comparison.
      std::set<std::string> expected;
      for (int i = 1; i < kRounds; i += 2) expected.insert(owner + "-" + std::to_string(i));
      check(keys == expected, "query of " + owner);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(errors[t], "") << "thread " << t;
}

}  // namespace
}  // namespace dvksvc_test
