// The write-ahead log is copied back into the database file without any write doing it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "sdswire/compact_json.h"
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

}  // namespace
}  // namespace dvksvc_test
