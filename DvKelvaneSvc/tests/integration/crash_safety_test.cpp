// Every write that the service acknowledged survives a kill -9 at any moment.
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "integration_fixture.h"
#include "sdswire/json_read.h"

namespace dvksvc_test {
namespace {

class CrashSafetyTest : public LiveServiceTest {};

// The item's value is a small JSON object, so Create(key, 7) sends {"n":7} as the value.
std::string Create(const std::string& key, int n) {
  return dvk_test::CreateRequest("c", key, "{\"n\":" + std::to_string(n) + "}");
}

// Each push appends to the one array "pushed" of item "log", so all writers contend for the same
// item and a lost append shows up as a missing value.
std::string Push(const std::string& value) {
  return dvk_test::UpdateRequest({dvk_test::ItemUpdate("c", "log", {{"pushed", "$push", value}})});
}

// Returns "ok" for a sound database, otherwise the first problem SQLite reports. "cannot open"
// also stands for a failed prepare or step.
std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  // SQLite may hand back a handle even when opening fails, so the close runs on both paths; a null
  // handle is a no-op.
  sqlite3_close(db);
  return result;
}

TEST_F(CrashSafetyTest, AcknowledgedWritesSurviveAKillNine) {
  ASSERT_EQ(ErrorOf(Exchange(R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1","_COLLECTION":"c",)"
                             R"("_KEY":"log","_VALUE":"{}"})")),
            "SUCCESS");
  std::vector<std::string> acknowledged_keys;
  std::vector<std::string> acknowledged_pushes;
  for (int round = 0; round < 2; ++round) {
    constexpr int kWriters = 4;
    std::atomic<bool> stop{false};
    // One list per writer needs no lock: each thread appends only to its own, and the lists are
    // read after the joins.
    std::vector<std::vector<std::string>> keys(kWriters);
    std::vector<std::vector<std::string>> pushes(kWriters);
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
      writers.emplace_back([&, t] {
        for (int i = 0; !stop; ++i) {
          // Round, writer and counter make each name unique, such as "r1w2-7", so no create
          // collides with an earlier one.
          const std::string key =
              "r" + std::to_string(round) + "w" + std::to_string(t) + "-" + std::to_string(i);
          const bool push = i % 4 == 0;
          // Only a SUCCESS reply is recorded. A write cut off by the kill may or may not be
          // stored, and the test accepts either.
          if (ErrorOf(Exchange(push ? Push(key) : Create(key, i))) != "SUCCESS") continue;
          (push ? pushes : keys)[t].push_back(key);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The kill comes before the stop flag, so it lands while writers are still sending.
    service_->StopWith(SIGKILL);
    stop = true;
    for (std::thread& writer : writers) writer.join();
    for (int t = 0; t < kWriters; ++t) {
      acknowledged_keys.insert(acknowledged_keys.end(), keys[t].begin(), keys[t].end());
      acknowledged_pushes.insert(acknowledged_pushes.end(), pushes[t].begin(), pushes[t].end());
    }
    ASSERT_TRUE(Start());
  }
  // Without these minimums the test could pass with hardly any writes to check.
  ASSERT_GT(acknowledged_keys.size(), 100u);
  ASSERT_GT(acknowledged_pushes.size(), 20u);

  const std::string listing = Exchange(
      R"({"_COMMAND":"FIND","_PROTOCOL":"SDS-V1","_COLLECTION":"c","_KEY":"","_QUERY":{}})");
  Json::Value reply;
  ASSERT_TRUE(sdswire::ParseJson(listing, reply)) << listing.substr(0, 200);
  std::set<std::string> stored;
  // A multiset keeps duplicates, so a push applied twice fails the count of 1 just as a lost one
  // does.
  std::multiset<std::string> pushed;
  for (const Json::Value& item : reply["_DATA"]) {
    stored.insert(item["_KEY"].asString());
    if (item["_KEY"] == "log") {
      for (const Json::Value& value : item["_DATA"]["pushed"]) pushed.insert(value.asString());
    }
  }
  for (const std::string& key : acknowledged_keys) EXPECT_EQ(stored.count(key), 1u) << key;
  for (const std::string& value : acknowledged_pushes) EXPECT_EQ(pushed.count(value), 1u) << value;
  EXPECT_EQ(IntegrityCheck(store_path()), "ok");
}

}  // namespace
}  // namespace dvksvc_test
