// The real service under steady writes beside readers that scan: the write-ahead log stays
// bounded, and no write waits long for the checkpoints that keep it so.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dvk_test/sanitizer_slowdown.h"
#include "integration_fixture.h"

namespace dvksvc_test {
namespace {

using Clock = std::chrono::steady_clock;

class CheckpointLoadTest : public LiveServiceTest {};

TEST_F(CheckpointLoadTest,
       SixteenWritersBesideEightScanningReadersNeverWaitLongAndTheLogStaysBounded) {
  // With a log line per request, as where writes were seen waiting out their busy time.
  ASSERT_TRUE(Start({"--verbose"}));
  const std::string text = R"({"text":")" + std::string(3000, 'x') + R"("})";
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(ErrorOf(Exchange(dvk_test::CreateRequest("scan", "k" + std::to_string(i), "{}"))),
              "SUCCESS");
  }
  constexpr int kWriters = 16;
  constexpr int kReaders = 8;
  const auto end = Clock::now() + std::chrono::seconds(4);
  std::atomic<int> writes{0};
  std::atomic<int> failed{0};
  std::atomic<std::int64_t> longest_write_ms{0};
  std::atomic<std::uintmax_t> longest_log{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; Clock::now() < end; ++i) {
        const auto start = Clock::now();
        const std::string reply = Exchange(
            dvk_test::CreateRequest("c", std::to_string(t) + "-" + std::to_string(i), text));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        std::int64_t seen = longest_write_ms;
        while (took.count() > seen && !longest_write_ms.compare_exchange_weak(seen, took.count())) {
        }
        ++writes;
        if (ErrorOf(reply) != "SUCCESS") ++failed;
      }
    });
  }
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&] {
      while (Clock::now() < end) Exchange(dvk_test::FindRequest("scan", "", "{}"));
    });
  }
  threads.emplace_back([&] {
    const std::string log = store_path() + "-wal";
    while (Clock::now() < end) {
      std::error_code missing;
      const std::uintmax_t size = std::filesystem::file_size(log, missing);
      if (!missing) longest_log = std::max<std::uintmax_t>(longest_log, size);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  for (std::thread& thread : threads) thread.join();

  RecordProperty("writes", writes.load());
  RecordProperty("longest_write_ms", static_cast<int>(longest_write_ms.load()));
  RecordProperty("longest_log_KiB", static_cast<int>(longest_log.load() / 1024));
  EXPECT_EQ(failed, 0);
  // Fault catchers, far from the figures expected (a restart holds writes 50 ms at most,
  // the log is cut back to 16 MiB; alone, a debug build's longest write takes some 60 ms).
  EXPECT_LT(std::chrono::milliseconds(longest_write_ms.load()),
            dvk_test::Scaled(std::chrono::milliseconds(5000)));
  EXPECT_LT(longest_log, std::uintmax_t{64} << 20);
}

}  // namespace
}  // namespace dvksvc_test
