// The real service with a store that it must not use as it is: one written by a newer
// service, a damaged one, one whose file or write-ahead log is removed under it while it
// runs.
#include <sqlite3.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "integration_fixture.h"

namespace dvksvc_test {
namespace {

// The key goes into the JSON text unescaped, so it must hold no quote or backslash.
std::string Create(const std::string& key) {
  return R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1","_COLLECTION":"c","_KEY":")" + key +
         R"(","_VALUE":"{}"})";
}

// Writes through a connection of its own, so the caller stops the service first. A failed ASSERT
// here leaves only this helper, and the test that called it runs on.
void SetUserVersion(const std::string& path, int version) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string sql = "PRAGMA user_version=" + std::to_string(version);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

class StoreRefusalTest : public LiveServiceTest {
 protected:
  // Starts the service on the store as it is now; the wait status when it did not serve.
  int StartExpectingRefusal() {
    // Without the reset, the assignment would construct the new ServiceProcess before destroying
    // the old one, with both on the same store path and endpoint.
    service_.reset();
    service_ = std::make_unique<ServiceProcess>(store_path(), endpoint_, log_path());
    EXPECT_FALSE(service_->serving());
    return service_->exit_status();
  }
};

TEST_F(StoreRefusalTest, AStoreOfANewerSchemaStopsTheStartWithExitCodeThree) {
  ASSERT_EQ(ErrorOf(Exchange(Create("kept"))), "SUCCESS");
  service_->StopWith(SIGTERM);
  SetUserVersion(store_path(), 99);
  const int status = StartExpectingRefusal();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_NE(dvk_test::ReadFile(log_path()).find(store_path() + " has schema version 99"),
            std::string::npos);
}

TEST_F(StoreRefusalTest, ADamagedStoreStopsTheStartWithExitCodeFour) {
  service_->StopWith(SIGTERM);
  std::filesystem::remove(store_path());
  // A SQLite file begins with a fixed header text, which 8192 times 'x' does not hold. The
  // temporary stream closes at the end of this statement, so the bytes are in the file before the
  // start.
  std::ofstream(store_path()) << std::string(8192, 'x');
  const int status = StartExpectingRefusal();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 4);
  EXPECT_NE(dvk_test::ReadFile(log_path()).find(store_path() + " is damaged"), std::string::npos);
}

TEST_F(StoreRefusalTest, AStoreRemovedWhileServingRefusesEveryWriteAndTheLogSaysSo) {
  ASSERT_EQ(ErrorOf(Exchange(Create("before"))), "SUCCESS");
  std::filesystem::remove(store_path());
  // Each write has a key of its own, so no refusal can come from a key already taken.
  for (int i = 0; i < 20; ++i) {
    const std::string reply = Exchange(Create("after" + std::to_string(i)));
    ASSERT_EQ(ErrorOf(reply), "STORE_ERROR") << reply;
    EXPECT_NE(reply.find("removed or replaced"), std::string::npos) << reply;
  }
  const std::string log = dvk_test::ReadFile(log_path());
  EXPECT_NE(log.find("the store " + store_path() +
                     " was removed or replaced while the service runs: writes are refused"),
            std::string::npos)
      << log;
  // A lost store costs the writes, not the service: a command that stores nothing is still
  // answered.
  EXPECT_EQ(ErrorOf(Exchange(R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})")), "SUCCESS");
}

TEST_F(StoreRefusalTest, AWriteAheadLogRemovedWhileServingLosesNoAcknowledgedWrite) {
  ASSERT_EQ(ErrorOf(Exchange(Create("before"))), "SUCCESS");
  const std::string log = store_path() + "-wal";
  // SQLite names the write-ahead log after the database file plus "-wal". remove() returns false
  // when there is no such file, so this also proves that the log was in use.
  ASSERT_TRUE(std::filesystem::remove(log));
  std::vector<std::string> acknowledged;
  for (int i = 0; i < 50; ++i) {
    const std::string key = "after" + std::to_string(i);
    const std::string reply = Exchange(Create(key));
    // Stays empty while every reply is the STORE_ERROR expected below. Should a write be
    // acknowledged after all, its key must be found after the restart.
    if (ErrorOf(reply) == "SUCCESS") acknowledged.push_back(key);
    EXPECT_EQ(ErrorOf(reply), "STORE_ERROR") << reply;
    EXPECT_NE(reply.find(log), std::string::npos) << reply;
  }
  EXPECT_NE(dvk_test::ReadFile(log_path()).find("write-ahead log " + log), std::string::npos);

  // SIGKILL cannot be caught, so no work done at an orderly stop can bring writes into the store
  // file.
  service_->StopWith(SIGKILL);
  ASSERT_TRUE(Start()) << dvk_test::ReadFile(log_path());
  for (const std::string& key : acknowledged) {
    EXPECT_EQ(ErrorOf(Exchange(dvk_test::FindRequest("c", key))), "SUCCESS") << key;
  }
  EXPECT_EQ(ErrorOf(Exchange(Create("after the restart"))), "SUCCESS");
}

}  // namespace
}  // namespace dvksvc_test
