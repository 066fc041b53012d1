// Several threads at once, each with handles of its own, against the one real service.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace dvk_e2e {
namespace {

const char* const kWireLog = "C:\\DvKelvaneTests\\threads-wire.log";

TEST(ThreadsE2E, EightThreadsWithTheirOwnHandlesAllSucceed) {
  // The service runs before the threads start; each then makes exchanges of its own.
  std::string client, service, guid;
  NewHandle()->SetLogFile(kWireLog);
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
        const char* failed_step = nullptr;
        if (!db->CreateItem("e2e-threads", key, value)) {
          failed_step = "CreateItem";
        } else if (!db->FindItem("e2e-threads", key)) {
          failed_step = "FindItem";
        } else if (!db->QueryItems("e2e-threads", key, "", "", items) || items.size() != 1) {
          failed_step = "QueryItems";
        } else if (!db->DeleteItem("e2e-threads", key)) {
          failed_step = "DeleteItem";
        }
        if (failed_step != nullptr) {
          ++failures;
          ADD_FAILURE() << failed_step << " failed for " << key;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  if (failures.load() != 0) {
    // The wire log tells a refused exchange from a refused command.
    std::ifstream log(kWireLog, std::ios::binary);
    std::string line;
    while (std::getline(log, line)) {
      if (line.find("SDK R:") == 0 && line.find("\"SUCCESS\"") == std::string::npos) {
        std::cout << line << "\n";
      }
    }
  }
  NewHandle()->SetLogFile("");
}

}  // namespace
}  // namespace dvk_e2e
