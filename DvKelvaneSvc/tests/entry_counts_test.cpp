// The kept counts that order a query's conditions: current only under the generation they
// were kept at, the more knowing of two kept, and bounded in memory.
#include "store/entry_counts.h"

#include <gtest/gtest.h>

#include <string>

namespace dvksvc_test {
namespace {

using dvksvc::EntryCount;
using dvksvc::EntryCounts;

bool Found(EntryCounts& counts, std::uint64_t generation, const std::string& value,
           EntryCount& count) {
  return counts.Find(generation, "_Asset", "state", value, count);
}

TEST(EntryCountsTest, ACountIsFoundOnlyUnderTheGenerationItWasKeptAt) {
  EntryCounts counts;
  EntryCount count;
  counts.Keep(3, "_Asset", "state", "\"3\"", EntryCount{100, 128});
  ASSERT_TRUE(Found(counts, 3, "\"3\"", count));
  EXPECT_EQ(count.entries, 100);
  EXPECT_EQ(count.bound, 128);
  EXPECT_FALSE(counts.Find(3, "_Asset", "type", "\"3\"", count));   // another path
  EXPECT_FALSE(counts.Find(3, "_Other", "state", "\"3\"", count));  // another collection
  EXPECT_FALSE(Found(counts, 4, "\"3\"", count));                   // a commit since
  EXPECT_FALSE(Found(counts, 3, "\"3\"", count));                   // forgotten for good
  // A count taken on a state older than the newest seen is not kept, and a reader of such
  // a state forgets nothing newer.
  counts.Keep(4, "_Asset", "state", "\"3\"", EntryCount{90, 128});
  counts.Keep(2, "_Asset", "state", "\"3\"", EntryCount{7, 32});
  ASSERT_TRUE(Found(counts, 4, "\"3\"", count));
  EXPECT_EQ(count.entries, 90);
}

TEST(EntryCountsTest, OfTwoCountsOfOneStateTheOneThatKnowsMoreIsKept) {
  struct Case {
    EntryCount first, second, kept;
  };
  const Case kCases[] = {
      {{32, 32}, {128, 128}, {128, 128}},  // a higher bound passed
      {{128, 128}, {32, 32}, {128, 128}},  // a lower bound passed tells less
      {{32, 32}, {100, 128}, {100, 128}},  // exact
      {{100, 128}, {32, 32}, {100, 128}},  // exact already
  };
  for (const Case& c : kCases) {
    EntryCounts counts;
    counts.Keep(1, "_Asset", "state", "v", c.first);
    counts.Keep(1, "_Asset", "state", "v", c.second);
    EntryCount count;
    ASSERT_TRUE(Found(counts, 1, "v", count));
    EXPECT_EQ(count.entries, c.kept.entries);
    EXPECT_EQ(count.bound, c.kept.bound);
  }
}

TEST(EntryCountsTest, KeysAreUnambiguousAndMemoryStaysBounded) {
  EntryCounts counts;
  EntryCount count;
  // The same bytes split otherwise between path and value are another condition.
  counts.Keep(1, "c", "ab", "c", EntryCount{1, 32});
  EXPECT_FALSE(counts.Find(1, "c", "a", "bc", count));
  const std::string long_value(EntryCounts::kMaxKeptKeyBytes, 'x');
  counts.Keep(1, "_Asset", "state", long_value, EntryCount{1, 32});
  EXPECT_FALSE(Found(counts, 1, long_value, count));
  for (std::size_t i = 0; i <= EntryCounts::kMaxKeptCounts; ++i) {
    counts.Keep(1, "_Asset", "state", std::to_string(i), EntryCount{1, 32});
  }
  // Full, the counts were dropped and kept anew from there.
  EXPECT_FALSE(Found(counts, 1, "0", count));
  EXPECT_TRUE(Found(counts, 1, std::to_string(EntryCounts::kMaxKeptCounts), count));
}

}  // namespace
}  // namespace dvksvc_test
