/*
 * Checks how a store handle looks up items, with a scripted transport in place of the service. A
 * case queues a reply or a failure, calls FindItem or QueryItems, and then compares the recorded
 * request text, the verdict and the caller's list. Replies are consumed in the order they were
 * queued, so each must be in place before its call. QueryItems appends to the list it is given,
 * which is why many cases start with an entry already in it and look for that entry afterwards.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "handle_fixture.h"
#include "record_matchers.h"

namespace dvk_test {
namespace {

using FindTest = HandleTest;
using DRVL_SDS::StoreItem;

TEST_F(FindTest, FindItemSendsCollectionAndKeyAndReportsTheVerdict) {
  transport_.Reply(R"({"_ERROR":"SUCCESS","_DATA":[]})");
  transport_.Reply(R"({"_ERROR":"NOT_FOUND"})");
  // The quote in the key has to be escaped in the request, while the ampersand goes out as it is.
  // An empty "_DATA" list does not turn a success into a miss.
  EXPECT_TRUE(db_->FindItem("_Asset", "5&a\"b"));
  EXPECT_FALSE(db_->FindItem("_Asset", "k"));
  EXPECT_EQ(transport_.requests()[0],
            R"({"_COLLECTION":"_Asset","_COMMAND":"FIND","_KEY":"5&a\"b","_PROTOCOL":"SDS-V1"})");
}

// The verdict as the JSON library reads the reply, in the service's compact form or not.
TEST_F(FindTest, FindItemJudgesTheReplyAsTheJsonLibraryReadsIt) {
  // The verdict is true only when the last "_ERROR" member of a top-level object is exactly the
  // text "SUCCESS" after unescaping. Text after the complete value is ignored, but a value that is
  // cut short counts as no success.
  const std::pair<const char*, bool> cases[] = {
      {R"({"_ERROR":"SUCCESS"})", true},
      {R"({"_COLLECTION":"c","_DATA":[{"_DATA":{"a":1},"_KEY":"k"}],"_ERROR":"SUCCESS"})", true},
      {R"({"_ERROR":"SUCC\u0045SS"})", true},  // an escape the writer would not write
      {R"({ "_ERROR" : "SUCCESS" })", true},
      {R"({"_ERROR":"SUCCESS"} and more)", true},
      {R"({"_ERROR":"SUCCESS","_ERROR":"NOT_FOUND"})", false},  // the last one counts
      {R"({"_ERROR":"NOT_FOUND","_MESSAGE":"no item"})", false},
      {R"({"_ERROR":"SUCCESS "})", false},
      {R"({"_ERROR":["SUCCESS"]})", false},
      {R"({"_DATA":"SUCCESS"})", false},
      {R"(["_ERROR","SUCCESS"])", false},
      {R"({"_ERROR":"SUCCESS")", false},
      {"", false},
  };
  for (const auto& [reply, verdict] : cases) {
    transport_.Reply(reply);
    EXPECT_EQ(db_->FindItem("c", "k"), verdict) << reply;
  }
}

TEST_F(FindTest, RefusalsSendNothing) {
  // The entry shows that a refused query leaves the list alone.
  std::vector<StoreItem> items{{"a", "b", "c"}};
  EXPECT_FALSE(db_->FindItem("", "k"));
  EXPECT_FALSE(db_->FindItem("c", ""));
  EXPECT_FALSE(db_->QueryItems("", "k", "", "", items));
  // A projection alone selects nothing: without a key there must be a query.
  EXPECT_FALSE(db_->QueryItems("c", "", "", "{}", items));
  // Query and projection have to parse before anything is sent, and a good query does not excuse a
  // bad projection.
  EXPECT_FALSE(db_->QueryItems("c", "", "{", "", items));
  EXPECT_FALSE(db_->QueryItems("c", "", "{\"a\":1}", "{", items));
  EXPECT_FALSE(db_->QueryItems("c", "k", "", "not json", items));
  // Blanks are not taken for an absent query; they hold no JSON value and are refused.
  EXPECT_FALSE(db_->QueryItems("c", "", "   ", "", items));
  EXPECT_TRUE(transport_.requests().empty());
  EXPECT_EQ(items.size(), 1u);
}

// The query and projection texts are parsed and written anew, so comments and blanks vanish and
// members are sorted: "b" before "a" goes out as "a" before "b". "_KEY" is sent even when empty,
// while an empty query or projection leaves its member out. Neither needs to be an object, as 7
// and [] show.
TEST_F(FindTest, QueryItemsRequests) {
  struct Case {
    const char* key;
    const char* query;
    const char* projection;
    const char* request;
  } cases[] = {
      {"k", "", "", R"({"_COLLECTION":"c","_COMMAND":"FIND","_KEY":"k","_PROTOCOL":"SDS-V1"})"},
      {"", R"({"type":"x"})", "",
       R"({"_COLLECTION":"c","_COMMAND":"FIND","_KEY":"","_PROTOCOL":"SDS-V1","_QUERY":{"type":"x"}})"},
      {"", "/* q */ {\"b\" : 1.5, \"a\" : [true, null]}", "{\"_UPIValue\":\"1\"}",
       R"({"_COLLECTION":"c","_COMMAND":"FIND","_KEY":"","_PROJECTION":{"_UPIValue":"1"},)"
       R"("_PROTOCOL":"SDS-V1","_QUERY":{"a":[true,null],"b":1.5}})"},
      {"k", "7", "[]",
       R"({"_COLLECTION":"c","_COMMAND":"FIND","_KEY":"k","_PROJECTION":[],"_PROTOCOL":"SDS-V1","_QUERY":7})"},
  };
  for (const Case& c : cases) {
    // Needed anew for each case, since every call uses up one reply.
    transport_.Reply(R"({"_ERROR":"SUCCESS"})");
    std::vector<StoreItem> items;
    EXPECT_TRUE(db_->QueryItems("c", c.key, c.query, c.projection, items));
    EXPECT_EQ(transport_.last_request(), c.request);
  }
}

// The collection of an item comes from the reply, not from the request: asking for "c" yields
// "_Asset" when the reply says so, and an empty text when it names none. An element without "_KEY"
// gets an empty key, and one without "_DATA" gets "null"; the bare element 7 gets both. A "_DATA"
// that is not a list adds nothing but still succeeds. Values are written anew, so 1.50 becomes
// "1.5" and members are sorted.
TEST_F(FindTest, QueryItemsUnpacksTheReply) {
  struct Case {
    const char* reply;
    bool result;
    std::vector<StoreItem> appended;
  } cases[] = {
      {R"({"_ERROR":"SUCCESS","_COLLECTION":"_Asset","_DATA":[{"_KEY":"a","_DATA":{"b":2,"a":1}}]})",
       true,
       {{"_Asset", "a", R"({"a":1,"b":2})"}}},
      {R"({"_ERROR":"SUCCESS","_DATA":[{"_KEY":"s","_DATA":"abc"},{"_KEY":"m"},7,{"_DATA":0.1}]})",
       true,
       {{"", "s", "\"abc\""}, {"", "m", "null"}, {"", "", "null"}, {"", "", "0.1"}}},
      {R"({"_ERROR":"SUCCESS","_COLLECTION":"c","_DATA":[]})", true, {}},
      {R"({"_ERROR":"SUCCESS","_COLLECTION":"c"})", true, {}},
      {R"({"_ERROR":"SUCCESS","_COLLECTION":"c","_DATA":{"_KEY":"a","_DATA":1}})", true, {}},
      {R"({"_ERROR":"NOT_FOUND","_COLLECTION":"c","_DATA":[{"_KEY":"a","_DATA":1}]})", false, {}},
      {R"({"_ERROR":"SUCCESS","_COLLECTION":"c","_DATA":[{"_KEY":"a","_DATA":1})", false, {}},
      // The service's own compact form, read without a parse, and the same form holding
      // what it would not write so (a real, member names out of order).
      {R"({"_COLLECTION":"_Asset","_DATA":[{"_DATA":{"a":1,"b":[true,null]},"_KEY":"5&a"},)"
       R"({"_DATA":"abc","_KEY":"k\n"}],"_ERROR":"SUCCESS"})",
       true,
       {{"_Asset", "5&a", R"({"a":1,"b":[true,null]})"}, {"_Asset", "k\n", "\"abc\""}}},
      {R"({"_COLLECTION":"c","_DATA":[{"_DATA":1.50,"_KEY":"r"},{"_DATA":{"b":2,"a":1},"_KEY":"o"}],)"
       R"("_ERROR":"SUCCESS"})",
       true,
       {{"c", "r", "1.5"}, {"c", "o", R"({"a":1,"b":2})"}}},
      {R"({"_COLLECTION":"c","_DATA":[{"_DATA":1,"_KEY":"a"}],"_ERROR":"NOT_FOUND"})", false, {}},
  };
  for (const Case& c : cases) {
    transport_.Reply(c.reply);
    // The entry already there must stay first and unchanged, whether the call succeeds or not.
    std::vector<StoreItem> items{{"keep", "me", "1"}};
    EXPECT_EQ(db_->QueryItems("c", "k", "", "", items), c.result) << c.reply;
    std::vector<StoreItem> expected{{"keep", "me", "1"}};
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(items, expected) << c.reply;
  }
}

// No reply arrives at all here, unlike the cases where a reply carries another verdict; the caller
// sees the same false and the same list.
TEST_F(FindTest, QueryItemsFailsWithoutTouchingTheListWhenTheExchangeFails) {
  transport_.Fail();
  std::vector<StoreItem> items{{"a", "b", "c"}};
  EXPECT_FALSE(db_->QueryItems("c", "k", "", "", items));
  EXPECT_EQ(items.size(), 1u);
}

TEST_F(FindTest, NonTextKeyRaisesAndKeepsWhatWasAppended) {
  // The elements are unpacked in order, so the first is already in the list when the second one's
  // key, a number or an object, raises. Nothing is rolled back, and a caller that catches the
  // error finds a partial list.
  for (const char* reply :
       {R"({"_ERROR":"SUCCESS","_DATA":[{"_KEY":"a","_DATA":1},{"_KEY":2,"_DATA":1}]})",
        R"({"_ERROR":"SUCCESS","_COLLECTION":"c","_DATA":[{"_KEY":"a"},{"_KEY":{}}]})"}) {
    transport_.Reply(reply);
    std::vector<StoreItem> items;
    EXPECT_THROW(db_->QueryItems("c", "k", "", "", items), std::runtime_error);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].key, "a");
  }
  // The collection is converted before the first element is appended, so a bad one raises with the
  // list still empty.
  transport_.Reply(R"({"_ERROR":"SUCCESS","_COLLECTION":5,"_DATA":[{"_KEY":"a"}]})");
  std::vector<StoreItem> items;
  EXPECT_THROW(db_->QueryItems("c", "k", "", "", items), std::runtime_error);
  EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace dvk_test
