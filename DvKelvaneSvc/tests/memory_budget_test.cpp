// The memory budget's three bounds (all holdings, one peer's share, the reserve for small
// holdings), what a holding gives back, and its use from many threads at once.
#include "server/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace dvksvc_test {
namespace {

using dvksvc::MemoryBudget;
using Verdict = MemoryBudget::Verdict;
constexpr std::size_t kSmall = MemoryBudget::kSmallBytes;
constexpr std::size_t kMiB = 1u << 20;

TEST(MemoryBudgetTest, OnePeerHoldsNoMoreThanItsShareAndLeavesTheRestToOthers) {
  MemoryBudget budget(16 * kMiB, 8 * kMiB, 1 * kMiB);
  MemoryBudget::Holding first(budget, 1000);
  MemoryBudget::Holding second(budget, 1000);
  EXPECT_EQ(first.Take(5 * kMiB), Verdict::kTaken);
  EXPECT_EQ(second.Take(3 * kMiB + 1), Verdict::kOverPeerShare);
  EXPECT_EQ(second.size(), 0u);
  EXPECT_EQ(second.Take(3 * kMiB), Verdict::kTaken);
  // Even a small request of the same peer waits for its share.
  MemoryBudget::Holding version(budget, 1000);
  EXPECT_EQ(version.Take(100), Verdict::kOverPeerShare);

  MemoryBudget::Holding other(budget, 2000);
  EXPECT_EQ(other.Take(7 * kMiB), Verdict::kTaken);
  EXPECT_EQ(budget.held_by(1000), 8 * kMiB);
  EXPECT_EQ(budget.held_by(2000), 7 * kMiB);
  EXPECT_EQ(budget.held(), 15 * kMiB);
}

TEST(MemoryBudgetTest, LargeHoldingsLeaveTheReserveToSmallOnes) {
  MemoryBudget budget(16 * kMiB, 16 * kMiB, 2 * kMiB);
  MemoryBudget::Holding large(budget, 1);
  EXPECT_EQ(large.Take(14 * kMiB), Verdict::kTaken);
  // A holding that grows past kSmallBytes counts whole against the large part.
  MemoryBudget::Holding growing(budget, 2);
  EXPECT_EQ(growing.Take(kSmall), Verdict::kTaken);
  EXPECT_EQ(growing.Take(1), Verdict::kOverTotal);
  EXPECT_EQ(growing.size(), kSmall);
  // Small ones fill the reserve, up to the capacity and no further.
  std::vector<std::unique_ptr<MemoryBudget::Holding>> small;
  for (std::size_t held = 14 * kMiB + kSmall; held + kSmall <= 16 * kMiB; held += kSmall) {
    small.push_back(std::make_unique<MemoryBudget::Holding>(budget, 3));
    ASSERT_EQ(small.back()->Take(kSmall), Verdict::kTaken) << held;
  }
  EXPECT_EQ(budget.held(), 16 * kMiB);
  MemoryBudget::Holding one_more(budget, 4);
  EXPECT_EQ(one_more.Take(1), Verdict::kOverTotal);
}

TEST(MemoryBudgetTest, AHoldingGivesBackAllItHoldsWhenReleasedOrGone) {
  MemoryBudget budget(4 * kMiB, 2 * kMiB, kMiB);
  {
    MemoryBudget::Holding reply(budget, 7);
    ASSERT_EQ(reply.Take(kSmall), Verdict::kTaken);
    ASSERT_EQ(reply.Take(kMiB), Verdict::kTaken);
    reply.Release();
    EXPECT_EQ(budget.held(), 0u);
    // Once released, it starts again as a small holding.
    ASSERT_EQ(reply.Take(10), Verdict::kTaken);
    EXPECT_EQ(budget.held_by(7), 10u);
  }
  EXPECT_EQ(budget.held(), 0u);
  // A reservation shrunk to the small reply made in it leaves the large part.
  MemoryBudget::Holding reserved(budget, 9);
  ASSERT_EQ(reserved.Take(2 * kMiB), Verdict::kTaken);
  EXPECT_EQ(reserved.Resize(100), Verdict::kTaken);
  EXPECT_EQ(budget.held(), 100u);
  reserved.Release();
  // After all large holdings went, the large part is whole again.
  MemoryBudget::Holding large(budget, 8);
  EXPECT_EQ(large.Take(2 * kMiB), Verdict::kTaken);
}

TEST(MemoryBudgetTest, ManyThreadsNeverHoldPastTheBoundsAndGiveEverythingBack) {
  MemoryBudget budget(8 * kMiB, 4 * kMiB, kMiB);
  std::atomic<bool> over{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&budget, &over, t] {
      const MemoryBudget::Peer peer = static_cast<MemoryBudget::Peer>(t % 3);
      for (int i = 0; i < 2000; ++i) {
        MemoryBudget::Holding holding(budget, peer);
        for (std::size_t piece : {std::size_t{1000}, kSmall, 512 * std::size_t{1024}}) {
          if (holding.Take(piece) != Verdict::kTaken) break;
        }
        if (budget.held_by(peer) > 4 * kMiB || budget.held() > 8 * kMiB) over = true;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(over.load());
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace dvksvc_test
