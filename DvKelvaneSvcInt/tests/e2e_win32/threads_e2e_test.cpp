// Several threads at once, each with handles of its own, against the one real service.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace dvk_e2e {
namespace {

TEST(ThreadsE2E, EightThreadsWithTheirOwnHandlesAllSucceed) {
  // The service runs before the threads start; each then makes exchanges of its own.
  std::string client, service, guid;
  ASSERT_TRUE(NewHandle()->GetVersion(client, service, guid));
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures]() {
      Handle db = NewHandle();
      for (int round = 0; round < kRounds; ++round) {
        const std::string key = "t" + std::to_string(t) + "-" + std::to_string(round);
        const std::string value = "{\"thread\":" + std::to_string(t) + "}";
        std::vector<DRVL_SDS::StoreItem> items;
        db->DeleteItem("e2e-threads", key);
        const bool ok = db->CreateItem("e2e-threads", key, value) &&
                        db->FindItem("e2e-threads", key) &&
                        db->QueryItems("e2e-threads", key, "", "", items) && items.size() == 1 &&
                        db->DeleteItem("e2e-threads", key);
        if (!ok) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace dvk_e2e
