// The manager on stores larger than one reply: assets list pages through everything,
// --limit and --after give one page, and a reply too large says what to ask for instead.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "live_service.h"
#include "manager_process.h"

namespace dvkelvane_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Words = std::vector<std::string>;

// The id of asset i: U and six digits, so that the keys' byte order is i's order.
std::string AssetId(std::size_t i) {
  char id[16];
  std::snprintf(id, sizeof id, "U%06zu", i);
  return id;
}

// The key, such as 5&U000001, and the document stored under it. All share one type, state and UPI,
// so that a filter on these matches the whole store.
std::pair<std::string, std::string> Update(std::size_t i) {
  const std::string id = AssetId(i);
  return {"5&" + id, R"({"id":")" + id +
                         R"(","type":"5","state":"2","upi":"A&B&C&D","name":"Fix )" + id + R"("})"};
}

Json::Value Parsed(const std::string& text) {
  Json::Value value;
  Json::Reader reader;
  // A failed parse is recorded but does not end the test. The text is cut to 200 characters
  // because a listing here can hold 100000 assets.
  EXPECT_TRUE(reader.parse(text, value)) << text.substr(0, 200);
  return value;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class AssetPagesTest : public LiveServiceTest {
 protected:
  std::string Ok(const Words& arguments) {
    const ProcessResult result = RunManager(arguments);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
  }

  // The ids that --json assets list prints with arguments.
  std::vector<std::string> Ids(Words arguments) {
    // The arguments of the caller follow the subcommand, so they can only be options of assets
    // list.
    arguments.insert(arguments.begin(), {"--json", "assets", "list"});
    std::vector<std::string> ids;
    for (const Json::Value& asset : Parsed(Ok(arguments))) ids.push_back(asset["id"].asString());
    return ids;
  }
};

// Runs with the service's own reply limit, so the whole list must come back although the test
// names no page.
TEST_F(AssetPagesTest, HundredThousandAssetsAreListedAtTheDefaultReplyLimit) {
  StartService();
  constexpr std::size_t kAssets = 100000;
  // Several threads store these in no fixed order; the order checked below therefore comes from
  // the keys and not from the time of creation.
  Seed("_Asset", kAssets, Update);

  const std::vector<std::string> ids = Ids({});
  ASSERT_EQ(ids.size(), kAssets);
  for (std::size_t i = 0; i < kAssets; ++i) {
    // A fatal check stops at the first wrong id instead of reporting up to 100000 of them; one
    // missing or repeated asset would shift all that follow.
    ASSERT_EQ(ids[i], AssetId(i)) << "in key order, each once";
  }
  EXPECT_EQ(Lines(Ok({"assets", "list", "--state", "2"})).back(), "100000 assets");
  // The ids from U050000 to U099999 remain, which is 50000.
  EXPECT_EQ(Lines(Ok({"assets", "list", "--after", "5&U049999"})).back(), "50000 assets");
  // The updates of one product page through the same assets.
  EXPECT_EQ(Lines(Ok({"updates", "A", "B", "C", "D"})).back(), "100000 updates of A&B&C&D");
}

TEST_F(AssetPagesTest, LimitAndAfterGiveOnePageAndNameTheNext) {
  // A reply limit that holds about three of these assets: listings page below it too.
  StartService({"--max-reply-bytes", "1024"});
  Seed("_Asset", 5, Update, 1);

  EXPECT_THAT(Ids({}), ElementsAre("U000000", "U000001", "U000002", "U000003", "U000004"));
  EXPECT_THAT(Ids({"--limit", "2"}), ElementsAre("U000000", "U000001"));
  // The key given to --after is itself left out: after U000001 the page begins with U000002.
  EXPECT_THAT(Ids({"--limit", "2", "--after", "5&U000001"}), ElementsAre("U000002", "U000003"));
  EXPECT_THAT(Ids({"--after", "5&U000002"}), ElementsAre("U000003", "U000004"));
  // A page behind the last key is an empty list and a success, not an error.
  EXPECT_THAT(Ids({"--limit", "3", "--after", "5&U000004"}), ElementsAre());
  EXPECT_THAT(Ids({"--limit", "3", "--type", "5", "--state", "9"}), ElementsAre());

  const std::vector<std::string> first = Lines(Ok({"assets", "list", "--limit", "2"}));
  // The key offered for the next page is the last one printed, ready to be passed to --after.
  EXPECT_EQ(first.back(), "2 assets; the next page: --after '5&U000001'");
  const std::vector<std::string> last =
      Lines(Ok({"assets", "list", "--limit", "4", "--after", "5&U000001"}));
  // Only three assets follow U000001, fewer than the four asked for, so the summary says that the
  // list ends here.
  EXPECT_EQ(last.back(), "3 assets, the last of the list.");

  // Limits of 0 and 10001 are turned down with exit code 2, apart from the 1 of an operation that
  // returned false.
  const ProcessResult zero = RunManager({"assets", "list", "--limit", "0"});
  EXPECT_EQ(zero.exitCode, 2);
  const ProcessResult many = RunManager({"assets", "list", "--limit", "10001"});
  EXPECT_EQ(many.exitCode, 2);
}

TEST_F(AssetPagesTest, QueryPassesTheModifiersAndTooLargeSaysHowToAskForLess) {
  StartService({"--max-reply-bytes", "1024"});
  Seed("_Asset", 20, Update, 1);

  // Twenty documents of 76 bytes are 1520 bytes, more than the limit of 1024. Unlike assets list,
  // query does not page by itself, so the refusal reaches the user.
  const ProcessResult all = RunManager({"query", "_Asset", "--query", R"({"type":""})"});
  EXPECT_EQ(all.exitCode, 1);
  EXPECT_THAT(all.err, HasSubstr("returned false: refused by the service: TOO_LARGE"));
  EXPECT_THAT(all.err, HasSubstr("What to do: ask for less at once: narrow the query with a "
                                 "filter, ask for a page (\"$limit\" and \"$after\""));
  EXPECT_THAT(all.err, HasSubstr("start the service with a larger --max-reply-bytes"));

  const Json::Value page = Parsed(Ok(
      {"--json", "query", "_Asset", "--query", R"({"type":"","$limit":2,"$after":"5&U000001"})"}));
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0]["key"], "5&U000002");
  EXPECT_EQ(page[1]["key"], "5&U000003");
  const Json::Value count =
      Parsed(Ok({"--json", "query", "_Asset", "--query", R"({"state":"2","$count":true})"}));
  // A count comes back as a single element whose value is the number, small enough for the limit
  // that the items themselves exceed.
  EXPECT_EQ(count[0]["value"], 20);

  // The manager passes the unknown modifier on, hence exit code 1 and an error that names it.
  const ProcessResult wrong = RunManager({"query", "_Asset", "--query", R"({"$sort":"id"})"});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_THAT(wrong.err, HasSubstr("BAD_REQUEST"));
  EXPECT_THAT(wrong.err, HasSubstr("$sort"));
}

}  // namespace
}  // namespace dvkelvane_test
