// The write-ahead log is copied back into the database file without any write doing it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dvk_test/temp_dir.h"
#include "sdswire/compact_json.h"
#include "sqlite/sqlite_db.h"
#include "store/checkpointer.h"
#include "store_fixture.h"

namespace dvksvc_test {
namespace {

class CheckpointerTest : public StoreTest {};

TEST_F(CheckpointerTest, TheDatabaseFileTakesTheLoggedPagesWhileTheStoreIsOpen) {
  const std::string path = dir_.File("store.db");
  const auto before = std::filesystem::file_size(path);
  Json::Value value;
  value["text"] = std::string(2000, 'x');  // about one page a write
  const std::string compact = sdswire::ToCompactJson(value);
  for (int i = 0; i < 2 * dvksvc::Checkpointer::kLogFrames; ++i) {
    ASSERT_TRUE(store_->Create("c", "k" + std::to_string(i), value, compact).ok());
  }
  // The checkpoint runs on its own thread: wait for it, within a generous bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::filesystem::file_size(path) < before + 1000 * 2000 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(std::filesystem::file_size(path), before + 1000 * 2000);
}

// A reader that keeps an old snapshot keeps the log from starting over: once restarts have
// given way for the time set, that is reported once, and so is the log starting over again
// once the reader is gone.
TEST(CheckpointerRestartTest, RestartsThatKeepGivingWayAreToldOnceAndSoIsTheirEnd) {
  dvk_test::TempDir dir;
  const std::string path = dir.File("log.db");
  dvksvc::Connection writer(path);
  writer.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; CREATE TABLE t(v BLOB)");
  std::mutex mutex;
  std::vector<std::string> reports;
  const auto told = [&](const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    int count = 0;
    for (const std::string& report : reports) count += report.find(text) != std::string::npos;
    return count;
  };
  const auto wait_until_told = [&](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (told(text) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return told(text);
  };
  dvksvc::Checkpointer checkpointer(
      path,
      [&](const std::string& report) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(report);
      },
      std::chrono::milliseconds(300));
  checkpointer.Watch(writer);
  const auto write_pages = [&](int pages) {
    for (int i = 0; i < pages; i += 100) {
      writer.Exec("BEGIN");
      for (int j = 0; j < 100; ++j) writer.Exec("INSERT INTO t VALUES(zeroblob(3000))");
      writer.Exec("COMMIT");
    }
  };

  write_pages(100);
  auto reader = std::make_unique<dvksvc::Connection>(path);
  reader->Exec("BEGIN; SELECT count(*) FROM t");
  write_pages(2 * dvksvc::Checkpointer::kRestartFrames);
  EXPECT_EQ(wait_until_told("has not started over"), 1);

  reader->Exec("COMMIT");
  reader.reset();
  EXPECT_EQ(wait_until_told("starts over again"), 1);
  EXPECT_EQ(told("has not started over"), 1);
}

}  // namespace
}  // namespace dvksvc_test
