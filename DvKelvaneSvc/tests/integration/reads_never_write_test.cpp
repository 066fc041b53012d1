// The real service's reads write nothing that holds writers: FINDs on collections that hold
// nothing list no index, and the first queries on a new member of 100,000 items leave the
// other writers waiting little.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "dvk_test/sanitizer_slowdown.h"
#include "integration_fixture.h"
#include "sdswire/json_read.h"

namespace dvksvc_test {
namespace {

using Clock = std::chrono::steady_clock;

// The first column of the first row of sql on the store at path, or -1.
long long Scalar(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  long long value = -1;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

// count assets put straight into the items table of the store at path, as a store of that
// size holds them.
void FillAssets(const std::string& path, int count) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO items(coll, key, value) VALUES(?1, ?2, ?3)", -1,
                               &insert, nullptr),
            SQLITE_OK);
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(1000000 + i);
    const std::string key = "5&u" + id;
    const std::string value = R"({"id":"u)" + id + R"(","name":"Update )" + id +
                              R"(","severity":"high","state":"1","type":"5","upi":"A&B&C&D"})";
    sqlite3_bind_blob(insert, 1, "_Asset", 6, SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

class ReadsNeverWriteTest : public LiveServiceTest {};

TEST_F(ReadsNeverWriteTest, FindsOnCollectionsThatHoldNothingListNoIndex) {
  for (int i = 0; i < 200; ++i) {
    const std::string collection = "empty" + std::to_string(i % 20);
    const std::string query = R"({"type":"5","state":")" + std::to_string(i % 3) + "\"}";
    ASSERT_EQ(ErrorOf(Exchange(dvk_test::FindRequest(collection, "", query))), "SUCCESS");
  }
  EXPECT_EQ(Scalar(store_path(), "SELECT count(*) FROM indexed_paths"), 0);
}

TEST_F(ReadsNeverWriteTest, WritersBesideTheFirstQueriesOnANewMemberOf100000ItemsWaitLittle) {
  service_.reset();
  FillAssets(store_path(), 100000);
  ASSERT_TRUE(Start());

  std::atomic<bool> stop{false};
  Clock::duration longest{};
  int writes = 0;
  std::thread writer([&] {
    while (!stop.load()) {
      const auto start = Clock::now();
      const std::string reply = Exchange(dvk_test::CreateRequest(
          "_Asset", "9&w" + std::to_string(writes), R"({"state":"1","type":"9"})"));
      longest = std::max(longest, Clock::now() - start);
      EXPECT_EQ(ErrorOf(reply), "SUCCESS");
      ++writes;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The first reads the documents, the second builds the index of "severity" and reads it.
  for (int i = 0; i < 2; ++i) {
    Json::Value reply;
    ASSERT_TRUE(sdswire::ParseJson(
        Exchange(dvk_test::FindRequest("_Asset", "", R"({"severity":"low","$count":true})")),
        reply));
    EXPECT_EQ(reply["_DATA"][0]["_DATA"].asInt(), 0);
  }
  stop = true;
  writer.join();
  EXPECT_GT(writes, 10) << "the writer ran beside the queries";
  // Building the index inside one write held writers 690 ms here (release build).
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(),
            dvk_test::Scaled(std::chrono::milliseconds(300)).count());
  EXPECT_EQ(Scalar(store_path(), "SELECT count(*) FROM indexed_paths WHERE state=1"), 1);
}

}  // namespace
}  // namespace dvksvc_test
