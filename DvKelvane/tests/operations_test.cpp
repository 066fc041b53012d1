// The operations layer against the real service: the overview's totals from counting
// queries, and each operation's own reason for a false while other threads exchange too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "live_service.h"
#include "operations/operations.h"

namespace dvkelvane_test {
namespace {

using dvkelvane::operations::FalseKind;
using dvkelvane::operations::Operations;
using ::testing::ElementsAre;
using ::testing::Pair;

// Builds the key and the document of one stored asset, in the form that Seed takes: Asset("5",
// "U1", "2", "A&B&C&D") has the key "5&U1". The texts go into the JSON unescaped, so they must
// hold no quotes or backslashes.
std::pair<std::string, std::string> Asset(const std::string& type, const std::string& id,
                                          const std::string& state, const std::string& upi) {
  return {type + "&" + id, R"({"id":")" + id + R"(","type":")" + type + R"(","state":")" + state +
                               R"(","upi":")" + upi + R"("})"};
}

class OperationsTest : public LiveServiceTest {
 protected:
  std::ostringstream warnings_;
};

TEST_F(OperationsTest, TheOverviewCountsAssetsByStateAndTypeProductsAndListedUpdates) {
  StartService();
  const std::vector<std::pair<std::string, std::string>> assets = {
      Asset("5", "U1", "2", "A&B&C&D"),  Asset("5", "U2", "14", "A&B&C&D"),
      Asset("7", "N1", "-1", "A&B&C&D"), Asset("2", "D1", "2", "A&B&C&D"),
      Asset("5", "U3", "3", "E&F&G&H"),  Asset("5", "U4", "14", "I&J&K&L"),
  };
  Seed(
      "_Asset", assets.size(), [&](std::size_t i) { return assets[i]; }, 2);
  // Only two of the three UPIs that the assets name are stored as products, so the product count
  // of 2 cannot come from counting the assets' UPIs.
  Seed("_ProdInfo", 2, [](std::size_t i) {
    return i == 0 ? std::make_pair(std::string("A&B&C"), std::string(R"({"_UPIValue":"A&B&C&D"})"))
                  : std::make_pair(std::string("E&F&G"), std::string(R"({"_UPIValue":"E&F&G&H"})"));
  });

  Operations ops("", warnings_);
  const auto overview = ops.GetOverview();
  ASSERT_TRUE(overview.ok) << overview.failure.Reason();
  EXPECT_EQ(overview.value.assets, 6u);
  // The states are in text order, "-1", "14", "2", "3", not in the order of numbers. State 2 is U1
  // and D1, state 14 is U2 and U4.
  EXPECT_THAT(overview.value.assets_by_state,
              ElementsAre(Pair("-1", 1u), Pair("14", 2u), Pair("2", 2u), Pair("3", 1u)));
  EXPECT_THAT(overview.value.assets_by_type,
              ElementsAre(Pair("2", 1u), Pair("5", 4u), Pair("7", 1u)));
  EXPECT_EQ(overview.value.products, 2u);
  // As the update listings count: never in state 14 or -1; I&J&K&L has none left.
  EXPECT_THAT(overview.value.updates_by_product,
              ElementsAre(Pair("A&B&C&D", 2u), Pair("E&F&G&H", 1u)));
  // U1 and D1 remain for this product, because U2 is in state 14 and N1 in state -1. The listing
  // and the overview must agree on that 2.
  const auto listed = ops.ListUpdates({"A", "B", "C", "D"});
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.value.size(), 2u);

  // Type 5 in state 14 is U2 and U4; here state 14 is asked for by name and so is counted.
  const auto counted = ops.CountAssets({"5", "14", {}});
  ASSERT_TRUE(counted.ok);
  EXPECT_EQ(counted.value, 2u);
}

// As GetUpdateDetails does, the listing asks for the UPI text that the parts give, "&" and
// all.
TEST_F(OperationsTest, TheUpdatesOfAProductWhosePartHoldsAnAmpersandAreListed) {
  StartService();
  // The stored UPI holds four ampersands, one of them inside the first part, so splitting it at
  // each "&" would not give the four parts back.
  Seed("_Asset", 1, [](std::size_t) { return Asset("3", "T1", "2", "Tools & More&B&C&D"); });
  Operations ops("", warnings_);
  const auto listed = ops.ListUpdates({"Tools & More", "B", "C", "D"});
  ASSERT_TRUE(listed.ok) << listed.failure.Reason();
  ASSERT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0].id, "T1");
}

// Four threads share one Operations object, and each knows in advance the one result its calls
// must have. A reason taken from another thread's exchange shows up as a wrong error text, for
// example NOT_FOUND for a create that was refused with ALREADY_EXISTS.
TEST_F(OperationsTest, EachFalseCarriesItsOwnReasonWhileOtherThreadsExchange) {
  StartService();
  // The key "taken" exists before the threads start, so each create of it must be refused.
  Seed("_Notes", 1,
       [](std::size_t) { return std::make_pair(std::string("taken"), std::string("1")); });
  Operations ops("", warnings_);
  constexpr int kRounds = 100;
  // The threads only count mismatches; the one expectation on the count comes after all of them
  // are joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // Refused creates, refused reads and creates that succeed, all at once through one log.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      const auto result = ops.CreateItem("_Notes", "taken", "2");
      if (result.ok || result.failure.kind != FalseKind::kRefused ||
          result.failure.reply.error != "ALREADY_EXISTS") {
        ++wrong;
      }
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      const auto result = ops.GetAsset("5", "missing" + std::to_string(i));
      if (result.ok || result.failure.kind != FalseKind::kRefused ||
          result.failure.reply.error != "NOT_FOUND") {
        ++wrong;
      }
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The keys new0 to new99 are used by this thread alone, so a false here is wrong whatever
      // its reason.
      if (!ops.CreateItem("_Notes", "new" + std::to_string(i), "3").ok) ++wrong;
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The operator "$bogus" is there to be refused, which gives the log a third kind of error
      // beside the two above.
      const auto result = ops.Query("_Notes", "", R"({"$bogus":1})", "");
      if (result.ok || result.failure.reply.error != "BAD_REQUEST") ++wrong;
    }
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(OperationsTest, AStoredMemberThatIsNotTextIsARaisedErrorNotAnException) {
  StartService();
  // The state is the JSON number 3 where the other tests store a text. The service answers the
  // query, so the failure must be kRaised with the message in raised, not kRefused.
  Seed("_Asset", 1, [](std::size_t) {
    return std::make_pair(std::string("5&U1"), std::string(R"({"id":"U1","type":"5","state":3})"));
  });
  Operations ops("", warnings_);
  const auto listed = ops.ListAssets({});
  EXPECT_FALSE(listed.ok);
  EXPECT_EQ(listed.failure.kind, FalseKind::kRaised);
  EXPECT_EQ(listed.failure.raised, "Type is not convertible to string");
}

}  // namespace
}  // namespace dvkelvane_test
