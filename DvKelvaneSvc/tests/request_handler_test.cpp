/*
 * Sends request texts through the request handler to a real store in a temporary directory, and
 * checks the replies either as parsed JSON or byte for byte. A typical test creates items, sends
 * the request under test, then reads the items back with FIND, so that a refused request is also
 * seen to have changed nothing. Many queries are sent twice, because a member path is indexed at
 * its second query and both ways of answering must agree. Checks within a test build on the items
 * stored before them, so their order matters. Two tests build their own store and handler in order
 * to set a small reply limit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "dvk_test/requests.h"
#include "sdswire/compact_json.h"
#include "sdswire/reply_text.h"
#include "store_fixture.h"

namespace dvksvc_test {
namespace {

using dvk_test::CreateRequest;
using dvk_test::DeleteRequest;
using dvk_test::Envelope;
using dvk_test::FindRequest;
using dvk_test::ItemUpdate;
using dvk_test::UpdateRequest;

// Declared here because the test of refused modifiers uses it ahead of its definition, which
// stands with the other builders of oversized input.
std::string PathOf(std::size_t count);

// The "_KEY"s of a FIND reply, in reply order.
std::vector<std::string> Keys(const Json::Value& reply) {
  std::vector<std::string> keys;
  // A reply without "_DATA" gives an empty list, since JsonCpp reads a missing member of a const
  // value as null. An empty result therefore does not tell a failed query from one without
  // matches; check "_ERROR" where that counts.
  for (const Json::Value& item : reply["_DATA"]) keys.push_back(item["_KEY"].asString());
  return keys;
}

// The stored value under key as compact text, or "" when absent.
class HandlerTest : public StoreTest {
 protected:
  std::string Stored(const std::string& collection, const std::string& key) {
    const Json::Value reply = Call(FindRequest(collection, key));
    // Any error gives "", not just NOT_FOUND. A stored empty string cannot be mistaken for it, as
    // its compact text is two quotes.
    if (reply["_ERROR"] != "SUCCESS") return "";
    // The value is written anew from the parsed reply, with object members in sorted order, so
    // expected texts must list them sorted and without spaces.
    return sdswire::ToCompactJson(reply["_DATA"][0]["_DATA"]);
  }
};

TEST_F(HandlerTest, MalformedRequestsGetTheirErrorCodeAndAReason) {
  // 10,000 characters that nest 5000 levels deep: the parser must refuse them with a reply rather
  // than exhaust the stack.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // The code tells which layer refused: BAD_REQUEST for the envelope and the types of its members,
  // BAD_VALUE for a "_VALUE" text that holds no JSON value, BAD_UPDATE for an operator or path
  // that cannot be carried out. Names are matched by case: "version" and "sds-v1" are unknown, and
  // so is "$Set", although "$set" and "$SET" are both served.
  const struct {
    std::string request;
    std::string code;
  } cases[] = {
      {"garbage", "BAD_REQUEST"},
      {"", "BAD_REQUEST"},
      {deep, "BAD_REQUEST"},
      {"[1,2]", "BAD_REQUEST"},
      {R"("VERSION")", "BAD_REQUEST"},
      {R"({"_COMMAND":"VERSION"})", "BAD_REQUEST"},
      {R"({"_COMMAND":"VERSION","_PROTOCOL":1})", "BAD_REQUEST"},
      {R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V2"})", "UNSUPPORTED_PROTOCOL"},
      {R"({"_COMMAND":"VERSION","_PROTOCOL":"sds-v1"})", "UNSUPPORTED_PROTOCOL"},
      {R"({"_PROTOCOL":"SDS-V1"})", "BAD_REQUEST"},
      {R"({"_COMMAND":["FIND"],"_PROTOCOL":"SDS-V1"})", "BAD_REQUEST"},
      {Envelope("LIST"), "UNKNOWN_COMMAND"},
      {Envelope("version"), "UNKNOWN_COMMAND"},
      {Envelope("FIND", R"("_COLLECTION":5,"_KEY":"k")"), "BAD_REQUEST"},
      {Envelope("FIND", R"("_COLLECTION":"c")"), "BAD_REQUEST"},
      {Envelope("FIND", R"("_COLLECTION":"","_KEY":"k")"), "BAD_REQUEST"},
      {FindRequest("c", ""), "BAD_REQUEST"},
      {FindRequest("c", "", R"(["type"])"), "BAD_REQUEST"},
      {FindRequest("c", "", R"({"type":""})", R"({"type":0})"), "BAD_REQUEST"},
      {FindRequest("c", "", R"({"type":""})", R"("type")"), "BAD_REQUEST"},
      {CreateRequest("c", "", "{}"), "BAD_REQUEST"},
      {Envelope("CREATE", R"("_COLLECTION":"c","_KEY":"k","_VALUE":{})"), "BAD_REQUEST"},
      {CreateRequest("c", "k", "{\"a\":"), "BAD_VALUE"},
      {CreateRequest("c", "k", "  /* only a comment */ "), "BAD_VALUE"},
      {Envelope("DELETE", R"("_COLLECTION":"c","_KEY":7)"), "BAD_REQUEST"},
      {Envelope("UPDATE", R"("_UPDATE":"x")"), "BAD_REQUEST"},
      {Envelope("UPDATE", R"("_UPDATE":[5])"), "BAD_REQUEST"},
      {UpdateRequest({R"({"_COLLECTION":"c","_KEY":"k","_UPDATE":{}})"}), "BAD_REQUEST"},
      {UpdateRequest(
           {R"({"_COLLECTION":"c","_KEY":"k","_UPDATE":[{"_JSONPATH":"a","_OPERATOR":"$set"}]})"}),
       "BAD_REQUEST"},
      {UpdateRequest({ItemUpdate("c", "k", {{"a", "$Set", "1"}})}), "BAD_UPDATE"},
      {UpdateRequest({ItemUpdate("c", "k", {{"a..b", "$set", "1"}})}), "BAD_UPDATE"},
  };
  for (const auto& c : cases) {
    const std::string text = Send(c.request);
    Json::Value reply;
    ASSERT_TRUE(sdswire::ParseJson(text, reply)) << text;
    // The request is cut to 200 characters to keep a failure readable, as one of the cases is
    // 10,000 long.
    EXPECT_EQ(reply["_ERROR"].asString(), c.code) << c.request.substr(0, 200);
    EXPECT_FALSE(reply["_MESSAGE"].asString().empty()) << text;
    // Parsing the reply and writing it again must give the same bytes, which shows that error
    // replies are in compact form with sorted members too.
    EXPECT_EQ(sdswire::ToCompactJson(reply), text);
  }
  // Nothing of the above was stored.
  EXPECT_EQ(Stored("c", "k"), "");
}

TEST_F(HandlerTest, VersionNamesTheServiceAndAStoreIdentifierThatLastsAcrossRestarts) {
  const Json::Value reply = Call(Envelope("VERSION"));
  EXPECT_EQ(reply["_ERROR"], "SUCCESS");
  EXPECT_EQ(reply["_DATA"], "1.0");
  // The pattern is a version 4 UUID in braces and capitals: the third group begins with 4, the
  // fourth with 8, 9, A or B.
  const std::string guid = reply["_SDSGUID"].asString();
  // std::regex: GoogleTest's own regular expressions are too simple on Windows.
  EXPECT_TRUE(std::regex_match(guid, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-)"
                                                R"([89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
      << guid;
  // The library's own form of the request gets the same reply, byte for byte.
  EXPECT_EQ(Send(R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})"), Send(Envelope("VERSION")));
  // The identifier must come from the store file, not from the running process, so it has to be
  // the same once the store is opened again, for both forms of the request.
  Reopen();
  EXPECT_EQ(Call(Envelope("VERSION"))["_SDSGUID"].asString(), guid);
  EXPECT_EQ(Call(R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})")["_SDSGUID"].asString(), guid);

  // A second store, in a directory of its own, must draw another identifier; a constant would pass
  // every check above.
  dvk_test::TempDir other;
  dvksvc::ItemStore fresh(dvksvc::StoreOptions{other.File("store.db")});
  EXPECT_NE(fresh.guid(), guid);
}

TEST_F(HandlerTest, CreateStoresTheParsedValueInCompactFormAndRefusesATakenKey) {
  // The value is parsed, not copied: the comment and the text after the value are dropped, 1.50
  // becomes 1.5, and "a" comes before "b".
  EXPECT_EQ(
      Code(CreateRequest("_Asset", "5&u1", " { \"b\" : 2, /* c */ \"a\" : [1.50, \"x\"] } tail")),
      "SUCCESS");
  EXPECT_EQ(Stored("_Asset", "5&u1"), R"({"a":[1.5,"x"],"b":2})");
  // CREATE does not overwrite: the second value is refused, and the first must still be there
  // afterwards.
  EXPECT_EQ(Code(CreateRequest("_Asset", "5&u1", R"({"other":1})")), "ALREADY_EXISTS");
  EXPECT_EQ(Stored("_Asset", "5&u1"), R"({"a":[1.5,"x"],"b":2})");

  // Any JSON value is an item; the same key in another collection is another item.
  EXPECT_EQ(Code(CreateRequest("_Other", "5&u1", "5")), "SUCCESS");
  EXPECT_EQ(Stored("_Other", "5&u1"), "5");
  EXPECT_EQ(Code(CreateRequest("_Other", "list", "[true,null]")), "SUCCESS");
  EXPECT_EQ(Stored("_Other", "list"), "[true,null]");
}

// A CREATE in the library's form, compact with its members in order, is read from its
// texts; the same request in another order is parsed. Both must give the same replies,
// stored values and index entries.
TEST_F(HandlerTest, ACreateInTheLibrarysFormIsAnsweredAsTheParsedRequestIs) {
  // Parsing and writing again sorts the members and drops the spaces, which turns any valid
  // request into the library's form.
  auto library_form = [](const std::string& request) {
    Json::Value parsed;
    EXPECT_TRUE(sdswire::ParseJson(request, parsed));
    return sdswire::ToCompactJson(parsed);
  };
  // Collection "w" gets the requests in the library's form and "p" the same ones as the helper
  // writes them. The two must end up alike.
  for (const char* collection : {"w", "p"}) {
    // "type" indexed in both collections: a path is indexed at its second query.
    ASSERT_EQ(Code(CreateRequest(collection, "first", R"({"type":"0"})")), "SUCCESS");
    for (int i = 0; i < 2; ++i) Call(FindRequest(collection, "", R"({"type":"5"})"));
  }
  // As many characters as a whole reply may have: with quotes and the reply's frame around them
  // they cannot fit, so both ways must refuse the value.
  const std::string too_large(store_->max_reply_bytes(), 'x');
  const struct {
    std::string key;
    std::string value;
  } cases[] = {
      {"5&a", R"({"id":"a","state":"3","type":"5","upi":"A&B&C&D"})"},
      {"5&a", R"({"type":"5"})"},  // taken
      {"5&b", R"({"files":[{"type":"x"}],"n":4294967295,"s":"\t\"\\","type":"5"})"},
      {"5&c", R"({"type":["5"]})"},
      {"5&d", "5"},
      {"5&e", "[true,null]"},
      {"5&f", std::string(64, '[') + std::string(64, ']')},
      {"5&g", R"({"type":"5","w":0.5})"},  // a real: the value is parsed
      {"5&h", "\"" + too_large + "\""},
      {"5&i", R"({"type":"5" })"},
      {"5&j", "{"},
      {"", R"({"type":"5"})"},
  };
  for (const auto& c : cases) {
    const std::string request = CreateRequest("w", c.key, c.value);
    const std::string written = library_form(request);
    // If the two texts were equal, both requests would take the same way through the handler and
    // the comparison below would prove nothing.
    ASSERT_NE(written, request);
    // Whole replies are compared although the collections differ, so this holds only as long as a
    // CREATE reply does not name its collection. The two requests touch separate collections, so
    // it does not matter which is sent first.
    EXPECT_EQ(Send(written), Send(CreateRequest("p", c.key, c.value))) << c.value.substr(0, 80);
    EXPECT_EQ(Stored("w", c.key), Stored("p", c.key)) << c.value.substr(0, 80);
  }
  auto found = [&](const char* collection) {
    return Keys(Call(FindRequest(collection, "", R"({"type":"5"})")));
  };
  EXPECT_EQ(found("w"), found("p"));
  // Guards against both collections being wrong in the same way. "5&c" holds an array as its type,
  // "5&d" to "5&f" are no objects, and "5&h" and "5&j" were refused. "5&i" counts in spite of the
  // space in its text.
  EXPECT_EQ(found("w"), (std::vector<std::string>{"5&a", "5&b", "5&g", "5&i"}));
}

TEST_F(HandlerTest, FindByKeyAnswersOneItemOrNotFound) {
  ASSERT_EQ(Code(CreateRequest("_Asset", "k", R"({"state":"3","type":"5"})")), "SUCCESS");
  // Compared as text to pin the exact form of a FIND reply: members sorted, no spaces, and the
  // item inside an array even when a key was given.
  EXPECT_EQ(Send(FindRequest("_Asset", "k")),
            R"({"_COLLECTION":"_Asset","_DATA":[{"_DATA":{"state":"3","type":"5"},"_KEY":"k"}],)"
            R"("_ERROR":"SUCCESS"})");
  EXPECT_EQ(Code(FindRequest("_Asset", "missing")), "NOT_FOUND");
  EXPECT_EQ(Code(FindRequest("_Other", "k")), "NOT_FOUND");
  // With a query, the item must match it too.
  EXPECT_EQ(Code(FindRequest("_Asset", "k", R"({"state":"3"})")), "SUCCESS");
  EXPECT_EQ(Code(FindRequest("_Asset", "k", R"({"state":"4"})")), "NOT_FOUND");
  // An empty string as a condition asks for nothing, so it matches whatever the item's state is.
  EXPECT_EQ(Code(FindRequest("_Asset", "k", R"({"state":""})")), "SUCCESS");
}

TEST_F(HandlerTest, DeleteRemovesTheItemOnce) {
  // The type is queried again below: were the index entry to outlive the item, that query could
  // still find it.
  ASSERT_EQ(Code(CreateRequest("c", "k", R"({"type":"5"})")), "SUCCESS");
  EXPECT_EQ(Code(DeleteRequest("c", "k")), "SUCCESS");
  EXPECT_EQ(Code(FindRequest("c", "k")), "NOT_FOUND");
  EXPECT_EQ(Code(DeleteRequest("c", "k")), "NOT_FOUND");
  // Its index entries went with it.
  EXPECT_EQ(Call(FindRequest("c", "", R"({"type":"5"})"))["_DATA"].size(), 0u);
  // The key is free again after the delete; a row left behind would make this ALREADY_EXISTS.
  EXPECT_EQ(Code(CreateRequest("c", "k", R"({"type":"7"})")), "SUCCESS");
}

TEST_F(HandlerTest, QueryReturnsMatchingItemsInByteOrderOfKeys) {
  // The items are chosen to be confused with each other: "n" as 1 and as 1.0, a member literally
  // named "sub.x" beside a nested "x" in "sub", and a plain string that equals a queried type. The
  // key "\xC3\xA9" starts with a byte above 0x7F and must sort last, which comparing signed
  // characters would get wrong.
  const struct {
    std::string key, value;
  } items[] = {
      {"b", R"({"type":"5","state":"3","n":1,"sub":{"x":"y"}})"},
      {"\xC3\xA9", R"({"type":"5","state":"4","n":1.0})"},
      {"A", R"({"type":"7","state":"3","sub":{"x":"z"}})"},
      {"a", R"({"type":"5","sub":{"x":"y","deep":[1,2]}})"},
      {"a.b", R"({"sub.x":"y"})"},
      {"scalar", R"("5")"},
  };
  for (const auto& item : items)
    ASSERT_EQ(Code(CreateRequest("c", item.key, item.value)), "SUCCESS");
  // The same type in another collection, which must not show up in any result below.
  ASSERT_EQ(Code(CreateRequest("other", "z", R"({"type":"5"})")), "SUCCESS");

  // Values match by type as well as content: 1 finds "b" and 1.0 the other item, and the number 5
  // does not find the string "5". The path "sub.x" finds "a" and "b" through their nested objects,
  // but not "a.b", whose member merely has the dot in its name.
  const struct {
    std::string query;
    std::vector<std::string> keys;
  } cases[] = {
      {R"({"type":""})", {"A", "a", "a.b", "b", "scalar", "\xC3\xA9"}},
      {R"({})", {"A", "a", "a.b", "b", "scalar", "\xC3\xA9"}},
      {R"({"type":"5"})", {"a", "b", "\xC3\xA9"}},
      {R"({"type":"5","state":"3"})", {"b"}},
      {R"({"type":"5","state":""})", {"a", "b", "\xC3\xA9"}},
      {R"({"sub.x":"y"})", {"a", "b"}},
      {R"({"n":1})", {"b"}},
      {R"({"n":1.0})", {"\xC3\xA9"}},
      {R"({"sub":{"x":"z"}})", {"A"}},
      {R"({"sub.deep":[1,2],"type":"5"})", {"a"}},
      {R"({"type":5})", {}},
      {R"({"type":"9"})", {}},
  };
  for (const auto& c : cases) {
    const Json::Value reply = Call(FindRequest("c", "", c.query));
    EXPECT_EQ(reply["_ERROR"], "SUCCESS") << c.query;
    EXPECT_EQ(reply["_COLLECTION"], "c");
    EXPECT_TRUE(reply["_DATA"].isArray()) << c.query;
    // Compared as lists, so the order of the keys is checked along with the matches.
    EXPECT_EQ(Keys(reply), c.keys) << c.query;
  }
}

// The pages of a query, "$after" the last key of the page before, until a page comes back
// empty; each page's keys.
template <typename Call>
std::vector<std::vector<std::string>> Pages(const Call& call, const std::string& collection,
                                            const std::string& conditions, int limit,
                                            const std::string& projection = "") {
  std::vector<std::vector<std::string>> pages;
  std::string after;
  // The bound turns a walk that makes no progress, such as one where "$after" is ignored, into a
  // failure instead of an endless loop.
  for (int round = 0; round < 1000; ++round) {
    std::string query =
        "{" + conditions + (conditions.empty() ? "" : ",") + "\"$limit\":" + std::to_string(limit);
    // The first page has no "$after". With limit 10 and "k17" as the last key, the next query is
    // {"$limit":10,"$after":"k17"}. JsonString makes the key a JSON text, whatever characters it
    // holds.
    if (round != 0) query += ",\"$after\":" + dvk_test::JsonString(after);
    const Json::Value reply = call(FindRequest(collection, "", query + "}", projection));
    EXPECT_EQ(reply["_ERROR"], "SUCCESS") << query << reply["_MESSAGE"].asString();
    const std::vector<std::string> keys = Keys(reply);
    // A short page does not end the walk, an empty one does: 25 items with limit 10 take four
    // requests, for 10, 10, 5 and 0 items. An error reply has no keys either, so it ends the walk
    // after the failed check above.
    if (keys.empty()) return pages;
    pages.push_back(keys);
    after = keys.back();
  }
  ADD_FAILURE() << "the pages never ended";
  return pages;
}

// When the joined pages equal the full sorted list, no key was skipped, repeated or out of order
// at a page's edge.
std::vector<std::string> Joined(const std::vector<std::vector<std::string>>& pages) {
  std::vector<std::string> keys;
  for (const auto& page : pages) keys.insert(keys.end(), page.begin(), page.end());
  return keys;
}

TEST_F(HandlerTest, LimitAndAfterWalkAQueryInPagesInByteOrderOfKeys) {
  std::vector<std::string> all;
  std::vector<std::string> odd;
  for (int i = 0; i < 25; ++i) {
    // Keys whose byte order is not their number's, one above 0x7F.
    const std::string key = (i == 7 ? "\xC3\xA9" : "k") + std::to_string(i);
    // The odd numbers, the one with the non-ASCII key among them, get state "1", so a walk by
    // state also passes that key.
    const std::string state = std::to_string(i % 2);
    ASSERT_EQ(Code(CreateRequest("c", key,
                                 R"({"state":")" + state + R"(","n":)" + std::to_string(i) + "}")),
              "SUCCESS");
    all.push_back(key);
    if (i % 2 == 1) odd.push_back(key);
  }
  // std::string compares its characters as unsigned bytes, the order the replies are to have:
  // "k10" before "k2", and the key that begins with 0xC3 last.
  std::sort(all.begin(), all.end());
  std::sort(odd.begin(), odd.end());
  auto call = [this](const std::string& request) { return Call(request); };

  const auto pages = Pages(call, "c", "", 10);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].size(), 10u);
  EXPECT_EQ(pages[2].size(), 5u);
  EXPECT_EQ(Joined(pages), all);
  // Through the index, on the documents (an array value), and projected.
  EXPECT_EQ(Joined(Pages(call, "c", R"("state":"1")", 4)), odd);
  EXPECT_EQ(Joined(Pages(call, "c", R"("state":"1")", 4)), odd) << "once the index is built";
  // Each "n" is a number, so the second condition matches no item, and the very first page must
  // come back empty.
  EXPECT_EQ(Joined(Pages(call, "c", R"("state":"1","n":{"no":[]})", 4)),
            std::vector<std::string>{});
  // The projection leaves out "state", the member being queried: matching must use the stored
  // item, not its projected form.
  EXPECT_EQ(Joined(Pages(call, "c", R"("state":"1")", 3, R"({"n":1})")), odd);

  // "$after" alone: strictly after, whether or not the key is stored.
  EXPECT_EQ(Keys(Call(FindRequest("c", "", R"({"$after":"k8"})"))),
            (std::vector<std::string>{"k9",
                                      "\xC3\xA9"
                                      "7"}));
  // "k85" is not stored. It falls between "k8" and "k9" in byte order, so the result is the same
  // as after "k8".
  EXPECT_EQ(Keys(Call(FindRequest("c", "", R"({"$after":"k85"})"))),
            (std::vector<std::string>{"k9",
                                      "\xC3\xA9"
                                      "7"}));
  // The empty text comes before every key, so the walk starts at the beginning.
  EXPECT_EQ(Keys(Call(FindRequest("c", "", R"({"$after":""})"))), all);
  // U+00FF is the bytes C3 BF in UTF-8, past the C3 A9 that begins the last key, so nothing
  // follows it.
  EXPECT_EQ(Keys(Call(FindRequest("c", "", R"({"$after":"\u00ff"})"))), std::vector<std::string>{});
  // With a key: the one item, when the modifiers let it through.
  EXPECT_EQ(Code(FindRequest("c", "k3", R"({"$after":"k2","$limit":1})")), "SUCCESS");
  // "After" excludes the key itself, so an item that exists is NOT_FOUND here.
  EXPECT_EQ(Code(FindRequest("c", "k3", R"({"$after":"k3"})")), "NOT_FOUND");
}

TEST(QueryPages, APageEndsBeforeTheReplyLimitAndHoldsAtLeastOneItem) {
  dvk_test::TempDir dir;
  constexpr std::size_t kLimit = 4096;
  dvksvc::ItemStore store(dvksvc::StoreOptions{dir.File("store.db"), false, kLimit});
  dvksvc::RequestHandler handler(store, "1.0");
  auto call = [&](const std::string& request) {
    Json::Value reply;
    const std::string text = handler.Handle(request);
    // Checked on every reply of this test, the errors included.
    EXPECT_LE(text.size(), kLimit);
    sdswire::ParseJson(text, reply);
    return reply;
  };
  std::vector<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    // Starting at 100 gives all numbers three digits, so the order of creation is also the byte
    // order of the keys.
    keys.push_back("k" + std::to_string(100 + i));
    ASSERT_EQ(call(CreateRequest("c", keys.back(),
                                 R"({"t":"1","v":")" + std::string(900, 'x') + "\"}"))["_ERROR"],
              "SUCCESS");
  }
  // Without "$limit" the query is no walk in pages: a result that does not fit is refused whole
  // rather than cut short.
  EXPECT_EQ(call(FindRequest("c", "", R"({"t":"1"})"))["_ERROR"], "TOO_LARGE");
  // Four items fit in one reply: each page of "$limit" 100 holds four, the last two.
  std::vector<std::string> walked;
  std::string after;
  std::vector<std::size_t> sizes;
  for (;;) {
    const Json::Value reply = call(FindRequest(
        "c", "", R"({"t":"1","$limit":100,"$after":)" + dvk_test::JsonString(after) + "}"));
    ASSERT_EQ(reply["_ERROR"], "SUCCESS") << reply["_MESSAGE"].asString();
    const std::vector<std::string> page = Keys(reply);
    if (page.empty()) break;
    sizes.push_back(page.size());
    walked.insert(walked.end(), page.begin(), page.end());
    after = page.back();
  }
  EXPECT_EQ(walked, keys);
  // Each item takes a little over 900 bytes, so four fit in 4096 and a fifth does not. The pages
  // are thus ended by the reply's size and not by the limit of 100, and 20 items make five of
  // them.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4, 4, 4, 4}));

  // An item that fits alone, but not with its projection's arrays around it.
  const std::size_t frame = sdswire::SingleItemFindReplyBytes("d", "a", "");
  // The quotes, braces and name around the text take 8 bytes, so the value has kLimit - frame
  // bytes and its reply exactly 4096. The projection adds two brackets, which makes 4098: not even
  // one item fits, and the answer is TOO_LARGE instead of an empty page, which would look like the
  // end.
  const std::string exact = R"({"v":")" + std::string(kLimit - frame - 8, 'y') + "\"}";
  ASSERT_EQ(call(CreateRequest("d", "a", exact))["_ERROR"], "SUCCESS");
  EXPECT_EQ(call(FindRequest("d", "", R"({"$limit":5})", R"({"v":1})"))["_ERROR"], "TOO_LARGE");
  EXPECT_EQ(call(FindRequest("d", "", R"({"$limit":5})"))["_ERROR"], "SUCCESS");
}

TEST_F(HandlerTest, CountAndCountByAnswerHowManyItemsMatch) {
  // The states differ in type as well as value: the string "2" twice, the number 2, an object,
  // null, and none at all in "f". The item "h" is no object, yet "$count" without conditions
  // includes it, giving 8.
  const struct {
    std::string key, value;
  } items[] = {
      {"a", R"({"type":"5","state":"2"})"},         {"b", R"({"type":"5","state":2})"},
      {"c", R"({"type":"5","state":"2","x":[1]})"}, {"d", R"({"type":"5","state":{"b":1,"a":[]}})"},
      {"e", R"({"type":"5","state":null})"},        {"f", R"({"type":"5"})"},
      {"g", R"({"type":"7","state":"3"})"},         {"h", R"("5")"},
  };
  for (const auto& item : items)
    ASSERT_EQ(Code(CreateRequest("c", item.key, item.value)), "SUCCESS");
  // Each group of "$countBy" is keyed by its value's JSON text, which keeps the string "2" apart
  // from the number 2. Six items have type "5", but the groups by state add up to 5, because "f"
  // has no state; the null of "e" does count. The groups stand in byte order of their keys: a
  // quote, then 2, n and an opening brace.
  const struct {
    std::string query;
    std::string data;  // the reply's "_DATA"
  } cases[] = {
      {R"({"$count":true})", R"([{"_DATA":8,"_KEY":"$count"}])"},
      {R"({"type":"5","$count":true})", R"([{"_DATA":6,"_KEY":"$count"}])"},
      {R"({"type":"5","state":"2","$count":true})", R"([{"_DATA":2,"_KEY":"$count"}])"},
      {R"({"type":"5","x":[1],"$count":true})", R"([{"_DATA":1,"_KEY":"$count"}])"},
      {R"({"type":"9","$count":true})", R"([{"_DATA":0,"_KEY":"$count"}])"},
      {R"({"type":"5","$countBy":"state"})",
       R"([{"_DATA":2,"_KEY":"\"2\""},{"_DATA":1,"_KEY":"2"},)"
       R"({"_DATA":1,"_KEY":"null"},{"_DATA":1,"_KEY":"{\"a\":[],\"b\":1}"}])"},
      {R"({"$countBy":"type"})", R"([{"_DATA":6,"_KEY":"\"5\""},{"_DATA":1,"_KEY":"\"7\""}])"},
      {R"({"type":"7","$countBy":"missing"})", "[]"},
      {R"({"x":[1],"$countBy":"state"})", R"([{"_DATA":1,"_KEY":"\"2\""}])"},
  };
  // Twice: from the documents, and once the paths are indexed.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      const Json::Value reply = Call(FindRequest("c", "", c.query));
      EXPECT_EQ(reply["_ERROR"], "SUCCESS") << c.query << reply["_MESSAGE"].asString();
      EXPECT_EQ(reply["_COLLECTION"], "c");
      // The whole array is compared as text, so the order of the groups and the compact form of
      // the object key are part of the check.
      EXPECT_EQ(sdswire::ToCompactJson(reply["_DATA"]), c.data) << c.query;
    }
  }
  // With a key: that item alone.
  EXPECT_EQ(sdswire::ToCompactJson(Call(FindRequest("c", "a", R"({"$count":true})"))["_DATA"]),
            R"([{"_DATA":1,"_KEY":"$count"}])");
  // An item that exists but does not match counts as 0, where a plain FIND of it would be
  // NOT_FOUND.
  EXPECT_EQ(
      sdswire::ToCompactJson(Call(FindRequest("c", "a", R"({"type":"7","$count":true})"))["_DATA"]),
      R"([{"_DATA":0,"_KEY":"$count"}])");
  EXPECT_EQ(sdswire::ToCompactJson(Call(FindRequest("c", "b", R"({"$countBy":"state"})"))["_DATA"]),
            R"([{"_DATA":1,"_KEY":"2"}])");
}

TEST_F(HandlerTest, ModifiersOfAnotherNameTypeOrRangeAreRefusedNamingThem) {
  // The item really has a member named "$limit". Queries must still read that name as a modifier
  // and refuse bad values, not fall back to matching the member.
  ASSERT_EQ(Code(CreateRequest("c", "k", R"({"$limit":1})")), "SUCCESS");
  // Integers written as reals, such as 10.0, are refused like 1.5. The value 18446744073709551615
  // is the largest in 64 bits and must not wrap into the allowed range. Pairs that cannot go
  // together are refused with one of the two named.
  const struct {
    std::string query;
    std::string named;  // what the message names
  } cases[] = {
      {R"({"$limit":0})", "$limit"},
      {R"({"$limit":-1})", "$limit"},
      {R"({"$limit":10001})", "$limit"},
      {R"({"$limit":1.5})", "$limit"},
      {R"({"$limit":10.0})", "$limit"},
      {R"({"$limit":"10"})", "$limit"},
      {R"({"$limit":true})", "$limit"},
      {R"({"$limit":18446744073709551615})", "$limit"},
      {R"({"$after":5})", "$after"},
      {R"({"$after":null})", "$after"},
      {R"({"$count":false})", "$count"},
      {R"({"$count":1})", "$count"},
      {R"({"$countBy":1})", "$countBy"},
      {R"({"$countBy":[]})", "$countBy"},
      {"{\"$countBy\":\"" + PathOf(513) + "\"}", "at most 512"},
      {R"({"$skip":1})", "$skip"},
      {R"({"$":""})", "\"$\""},
      {R"({"$LIMIT":1})", "$LIMIT"},
      {R"({"$count":true,"$limit":1})", "$limit"},
      {R"({"$count":true,"$after":"a"})", "$after"},
      {R"({"$count":true,"$countBy":"a"})", "$countBy"},
      {R"({"$countBy":"a","$limit":1})", "$limit"},
      {R"({"$countBy":"a","$after":"a"})", "$after"},
  };
  for (const auto& c : cases) {
    // Once as a query over the collection and once with the key of a stored item: a lookup by key
    // must check the modifiers too.
    for (const std::string& key : {std::string(), std::string("k")}) {
      const Json::Value reply = Call(FindRequest("c", key, c.query));
      EXPECT_EQ(reply["_ERROR"], "BAD_REQUEST") << c.query;
      EXPECT_NE(reply["_MESSAGE"].asString().find(c.named), std::string::npos)
          << c.query << ": " << reply["_MESSAGE"].asString();
    }
  }
  // A "$" later in a name is a member like any other.
  ASSERT_EQ(Code(CreateRequest("c", "m", R"({"a$":1})")), "SUCCESS");
  // The "$" matters at the start of a name alone, so this is an ordinary condition and finds the
  // item.
  EXPECT_EQ(Keys(Call(FindRequest("c", "", R"({"a$":1})"))), std::vector<std::string>{"m"});
}

TEST_F(HandlerTest, ProjectionGivesTheValuesFoundAtEachPathAsArrays) {
  ASSERT_EQ(Code(CreateRequest("_ProdInfo", "A&B&C", R"({"_UPIValue":"A&B&C&D"})")), "SUCCESS");
  // The projection's value "1" plays no part in the result: the path is what selects, and the
  // value found there comes wrapped in an array.
  EXPECT_EQ(Send(FindRequest("_ProdInfo", "", R"({"_UPIValue":""})", R"({"_UPIValue":"1"})")),
            R"({"_COLLECTION":"_ProdInfo","_DATA":[{"_DATA":{"_UPIValue":["A&B&C&D"]},)"
            R"("_KEY":"A&B&C"}],"_ERROR":"SUCCESS"})");

  ASSERT_EQ(
      Code(CreateRequest("_Asset", "5&u",
                         R"({"id":"u","files":[{"name":"a"},{"name":"b"},{}],"tags":[1,2]})")),
      "SUCCESS");
  const Json::Value reply = Call(
      FindRequest("_Asset", "5&u", "", R"({"files.name":1,"tags":true,"id":"1","missing":"1"})"));
  // The path "files.name" goes through each element of the array, and the element without a name
  // adds nothing. "tags" is one value that happens to be an array, hence the double brackets.
  // "missing" is left out rather than given as an empty array.
  EXPECT_EQ(sdswire::ToCompactJson(reply["_DATA"][0]["_DATA"]),
            R"({"files.name":["a","b"],"id":["u"],"tags":[[1,2]]})");
}

TEST_F(HandlerTest, UpdateOperatorsChangeStoredValuesAndTheIndexFollows) {
  ASSERT_EQ(Code(CreateRequest("_Asset", "5&u", R"({"state":"3","type":"5"})")), "SUCCESS");
  // The operations apply in the order given. For "tags" the pushes give ["a","b","a"], and the
  // pull then removes both "a"s, leaving ["b"]. Removing something at a path that does not exist
  // is no error.
  EXPECT_EQ(Code(UpdateRequest({ItemUpdate("_Asset", "5&u",
                                           {{"state", "$SET", "12"},
                                            {"meta.owner", "$set", "{\"x\":1}"},
                                            {"tags", "$push", "a"},
                                            {"tags", "$PUSH", "b"},
                                            {"tags", "$push", "a"},
                                            {"tags", "$pull", "a"},
                                            {"type", "$UNSET", ""},
                                            {"gone", "$unset", ""},
                                            {"nothing", "$PULL", "x"}})})),
            "SUCCESS");
  // "$set" stores its text as a string even when it looks like JSON, which is why the owner is an
  // escaped text and no object. The missing "meta" was created on the way.
  EXPECT_EQ(Stored("_Asset", "5&u"), R"({"meta":{"owner":"{\"x\":1}"},"state":"12","tags":["b"]})");
  // The new state must be found and the old state and the removed type must not, so entries have
  // to be taken away as well as added.
  EXPECT_EQ(Keys(Call(FindRequest("_Asset", "", R"({"state":"12"})"))),
            std::vector<std::string>{"5&u"});
  EXPECT_TRUE(Keys(Call(FindRequest("_Asset", "", R"({"state":"3"})"))).empty());
  EXPECT_TRUE(Keys(Call(FindRequest("_Asset", "", R"({"type":"5"})"))).empty());

  // No item updates, or an item without operations, change nothing and succeed.
  EXPECT_EQ(Code(Envelope("UPDATE", R"("_UPDATE":null)")), "SUCCESS");
  EXPECT_EQ(Code(UpdateRequest({R"({"_COLLECTION":"_Asset","_KEY":"5&u","_UPDATE":null})"})),
            "SUCCESS");
  // Without operations there is nothing to change, but the item must still exist.
  EXPECT_EQ(Code(UpdateRequest({R"({"_COLLECTION":"_Asset","_KEY":"none","_UPDATE":null})"})),
            "NOT_FOUND");
}

TEST_F(HandlerTest, UpdateAppliesAllItemUpdatesOrNone) {
  ASSERT_EQ(Code(CreateRequest("c", "one", R"({"state":"1","name":"text"})")), "SUCCESS");
  ASSERT_EQ(Code(CreateRequest("c", "two", R"({"state":"1"})")), "SUCCESS");
  // Past the bytes of stored items that one UPDATE may parse and write back (4 MiB).
  ASSERT_EQ(Code(CreateRequest("c", "big", R"({"text":")" + std::string(600000, 'x') + R"("})")),
            "SUCCESS");
  // Eight updates of an item of some 600,000 bytes come to 4,800,000, past the 4,194,304 bytes of
  // 4 MiB, although each alone is well within it.
  std::vector<std::string> set_big_often(8, ItemUpdate("c", "big", {{"n", "$set", "1"}}));
  const std::string set_one = ItemUpdate("c", "one", {{"state", "$set", "2"}});
  // The valid update stands first here and in each case below, so applying updates one by one
  // without undoing them would leave "state":"2" in the item "one".
  set_big_often.insert(set_big_often.begin(), set_one);
  const struct {
    std::string request;
    std::string code;
  } cases[] = {
      {UpdateRequest({set_one, ItemUpdate("c", "missing", {{"state", "$set", "2"}})}), "NOT_FOUND"},
      {UpdateRequest({set_one, ItemUpdate("c", "two", {{"state.x", "$set", "2"}})}), "BAD_UPDATE"},
      {UpdateRequest({set_one, ItemUpdate("c", "one", {{"name", "$push", "2"}})}), "BAD_UPDATE"},
      {UpdateRequest({set_one, ItemUpdate("c", "one", {{"name", "$pull", "2"}})}), "BAD_UPDATE"},
      {UpdateRequest(set_big_often), "BAD_UPDATE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Code(c.request), c.code);
    // The stored values and the query by state are both checked, since an undone change could
    // still leave its entry in the index. The cases run on the same items, so each also relies on
    // the one before having changed nothing.
    EXPECT_EQ(Stored("c", "one"), R"({"name":"text","state":"1"})");
    EXPECT_EQ(Stored("c", "two"), R"({"state":"1"})");
    EXPECT_EQ(Keys(Call(FindRequest("c", "", R"({"state":"2"})"))), std::vector<std::string>{});
  }
  // Two updates of one item in one request build on each other.
  EXPECT_EQ(Code(UpdateRequest({ItemUpdate("c", "two", {{"l", "$push", "a"}}),
                                ItemUpdate("c", "two", {{"l", "$push", "b"}})})),
            "SUCCESS");
  // The second push must see the array made by the first; working from the item as stored before
  // the request would lose the "a".
  EXPECT_EQ(Stored("c", "two"), R"({"l":["a","b"],"state":"1"})");
}

TEST_F(HandlerTest, RepliesStayWithinWhatOneReadCarries) {
  // One value of 614,400 bytes fits in a reply, but two, 1,228,800 bytes, do not. Each item can
  // therefore be stored and read alone, while the query that finds both is refused.
  const std::string big(600 * 1024, 'x');
  EXPECT_EQ(Code(CreateRequest("c", "huge", "\"" + std::string(1100 * 1024, 'x') + "\"")),
            "TOO_LARGE");
  // An item that no reply could carry must be refused when it is created, not when it is first
  // read.
  EXPECT_EQ(Code(FindRequest("c", "huge")), "NOT_FOUND");
  ASSERT_EQ(Code(CreateRequest("c", "a", R"({"t":"1","v":")" + big + "\"}")), "SUCCESS");
  ASSERT_EQ(Code(CreateRequest("c", "b", R"({"t":"1","v":")" + big + "\"}")), "SUCCESS");
  EXPECT_EQ(Code(FindRequest("c", "a")), "SUCCESS");
  EXPECT_EQ(Code(FindRequest("c", "", R"({"t":"1"})")), "TOO_LARGE");
  // An update that would grow an item past the limit is refused and changes nothing.
  EXPECT_EQ(Code(UpdateRequest({ItemUpdate("c", "a", {{"w", "$set", big}})})), "TOO_LARGE");
  // The projection asks for the member that the refused update would have added. It also keeps the
  // reply small: the item is listed, with an empty object because "w" is not there.
  EXPECT_EQ(Keys(Call(FindRequest("c", "a", "", R"({"w":1})"))), std::vector<std::string>{"a"});
  EXPECT_EQ(
      sdswire::ToCompactJson(Call(FindRequest("c", "a", "", R"({"w":1})"))["_DATA"][0]["_DATA"]),
      "{}");
}

// The limit is a setting: with a small one an item is stored only when a FIND of it alone
// fits, and a FIND of several items that would not fit is TOO_LARGE.
TEST(ReplyLimitSetting, TheStoreAndItsRepliesFollowTheConfiguredLimit) {
  dvk_test::TempDir dir;
  constexpr std::size_t kLimit = 4096;
  dvksvc::ItemStore store(dvksvc::StoreOptions{dir.File("store.db"), false, kLimit});
  dvksvc::RequestHandler handler(store, "1.0");
  auto code = [&](const std::string& request) {
    Json::Value reply;
    sdswire::ParseJson(handler.Handle(request), reply);
    return reply["_ERROR"].asString();
  };
  // The FIND reply of one item adds a frame to the value: {"_COLLECTION":"c","_DATA":[...
  const std::size_t frame = sdswire::SingleItemFindReplyBytes("c", "a", "");
  // The two quotes belong to the value, hence the 2: the reply comes to exactly 4096 bytes. The
  // next CREATE has one character more and must fail. Its key "o" is as long as "a", so the same
  // frame applies.
  const std::string fits = "\"" + std::string(kLimit - frame - 2, 'x') + "\"";
  EXPECT_EQ(code(CreateRequest("c", "o", "\"" + std::string(kLimit - frame - 1, 'x') + "\"")),
            "TOO_LARGE");
  ASSERT_EQ(code(CreateRequest("c", "a", fits)), "SUCCESS");
  const std::string reply = handler.Handle(FindRequest("c", "a"));
  EXPECT_EQ(reply.size(), kLimit);
  ASSERT_EQ(code(CreateRequest("c", "b", R"({"t":"1"})")), "SUCCESS");
  // The added text alone has 4096 characters, so the grown item cannot fit in a reply.
  EXPECT_EQ(code(UpdateRequest({ItemUpdate("c", "b", {{"w", "$set", std::string(kLimit, 'y')}})})),
            "TOO_LARGE");
  // Each of these two has 2048 characters of text plus its frame, so either fits alone, and
  // together they exceed 4096.
  ASSERT_EQ(
      code(CreateRequest("c", "c", R"({"t":"1","v":")" + std::string(kLimit / 2, 'z') + "\"}")),
      "SUCCESS");
  ASSERT_EQ(
      code(CreateRequest("c", "d", R"({"t":"1","v":")" + std::string(kLimit / 2, 'z') + "\"}")),
      "SUCCESS");
  EXPECT_EQ(code(FindRequest("c", "", R"({"t":"1"})")), "TOO_LARGE");
}

// "a.a.a..." with count member names.
std::string PathOf(std::size_t count) {
  // PathOf(3) is "a.a.a". The count must be at least 1, as 0 gives "a" too.
  std::string path = "a";
  for (std::size_t i = 1; i < count; ++i) path += ".a";
  return path;
}

// count arrays inside each other around "x".
std::string Nested(std::size_t count) {
  // Nested(2) is [["x"]]: the count is the number of array levels, with the string inside them not
  // counted.
  return std::string(count, '[') + "\"x\"" + std::string(count, ']');
}

// An object of count members "m0".."mN" with value, as JSON text.
std::string Members(std::size_t count, const std::string& value) {
  // Members(2, "1") is {"m0":1,"m1":1}. The value goes in as it stands, so a string must bring its
  // own quotes.
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    text += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + value;
  }
  return text + "}";
}

TEST_F(HandlerTest, NestingPathsAndMemberCountsAreRefusedPastTheirLimits) {
  ASSERT_EQ(Code(CreateRequest("c", "k", "{}")), "SUCCESS");
  std::vector<std::string> many_items(1001, ItemUpdate("c", "k", {{"n", "$set", "1"}}));
  // The cases come in pairs at and just past a limit. In "a request past it" the request and the
  // query are two objects around 511 arrays, 513 levels in all. A "$set" at 512 names makes 512
  // objects, but a "$push" there adds an array as level 513; with "b." and 510 names it is 511
  // objects and one array. The "b." also keeps that push apart from the chain of "a"s left by the
  // "$set".
  const struct {
    std::string name;
    std::string request;
    std::string code;
    std::string limit;  // what the message names
  } cases[] = {
      {"a value at the nesting limit", CreateRequest("c", "deep", Nested(512)), "SUCCESS", ""},
      {"a value past it", CreateRequest("c", "deeper", Nested(513)), "BAD_REQUEST", "512 levels"},
      {"a request past it", FindRequest("c", "", R"({"q":)" + Nested(511) + "}"), "BAD_REQUEST",
       "512 levels"},
      {"$set at a path at the limit",
       UpdateRequest({ItemUpdate("c", "k", {{PathOf(512), "$set", "v"}})}), "SUCCESS", ""},
      {"$set at a path past it",
       UpdateRequest({ItemUpdate("c", "k", {{PathOf(513), "$set", "v"}})}), "BAD_UPDATE",
       "at most 512"},
      {"a path of 100,000 member names",
       UpdateRequest({ItemUpdate("c", "k", {{PathOf(100000), "$set", "v"}})}), "BAD_UPDATE",
       "at most 512"},
      {"$push one level deeper than $set may go",
       UpdateRequest({ItemUpdate("c", "k", {{PathOf(512), "$push", "v"}})}), "BAD_UPDATE",
       "512 levels"},
      {"$push at the deepest path it may take",
       UpdateRequest({ItemUpdate("c", "k", {{"b." + PathOf(510), "$push", "v"}})}), "SUCCESS", ""},
      {"a query path past the limit", FindRequest("c", "", "{\"" + PathOf(513) + "\":1}"),
       "BAD_REQUEST", "at most 512"},
      {"a projection path past it", FindRequest("c", "k", "", "{\"" + PathOf(513) + "\":1}"),
       "BAD_REQUEST", "at most 512"},
      {"a query of as many members as served", FindRequest("c", "", Members(1000, "\"\"")),
       "SUCCESS", ""},
      {"one more", FindRequest("c", "", Members(1001, "\"\"")), "BAD_REQUEST", "at most 1000"},
      {"a projection of too many members", FindRequest("c", "k", "", Members(1001, "1")),
       "BAD_REQUEST", "at most 1000"},
      {"too many item updates", UpdateRequest(many_items), "BAD_UPDATE", "at most 1000"},
      {"too many operations",
       UpdateRequest({ItemUpdate("c", "k", std::vector<dvk_test::Op>(1001, {"n", "$set", "1"}))}),
       "BAD_UPDATE", "at most 1000"},
  };
  for (const auto& c : cases) {
    const Json::Value reply = Call(c.request);
    EXPECT_EQ(reply["_ERROR"].asString(), c.code) << c.name << ": " << reply["_MESSAGE"].asString();
    // For the cases that succeed the text to look for is empty, which find() locates at 0 in any
    // message, so the check passes.
    EXPECT_NE(reply["_MESSAGE"].asString().find(c.limit), std::string::npos)
        << c.name << ": " << reply["_MESSAGE"].asString();
    // A message must not repeat the input: the path of 100,000 names would make it some 200,000
    // characters long.
    EXPECT_LT(reply["_MESSAGE"].asString().size(), 300u) << c.name;
  }
  EXPECT_EQ(Code(FindRequest("c", "deeper")), "NOT_FOUND");
  // The value just within the limit must come back whole, and not merely have been accepted.
  EXPECT_EQ(Stored("c", "deep"), Nested(512));
  // Whatever stands at the limit comes back in replies that JsonCpp reads (Call checks),
  // the deepest of them a projection of the deepest member.
  const Json::Value deepest =
      Call(FindRequest("c", "k", "", "{\"" + PathOf(511) + "\":1,\"b." + PathOf(510) + "\":1}"));
  // The "$set" at 512 names left {"a":"v"} at the 511th, and the projection wraps it in an array.
  // In the same way the pushed ["v"] comes back as [["v"]].
  EXPECT_EQ(sdswire::ToCompactJson(deepest["_DATA"][0]["_DATA"][PathOf(511)]), R"([{"a":"v"}])");
  EXPECT_EQ(sdswire::ToCompactJson(deepest["_DATA"][0]["_DATA"]["b." + PathOf(510)]), R"([["v"]])");
}

TEST_F(HandlerTest, StringsWithZeroCharactersAreStoredAndReturnedWhole) {
  ASSERT_EQ(Code(CreateRequest("c", "object", R"({"foo\u0000bar": 42})")), "SUCCESS");
  ASSERT_EQ(Code(CreateRequest("c", "array", R"(["\u0000"])")), "SUCCESS");
  ASSERT_EQ(Code(CreateRequest("c", "plain", R"({"foo":42,"v":"a"})")), "SUCCESS");
  // The item has "a\0b" beside the "a" of "plain", and a tag "a\0" beside "a". Code that stops at
  // the zero byte would take each pair for equal.
  ASSERT_EQ(Code(CreateRequest("c", "zero", R"({"v":"a\u0000b","tags":["a\u0000","a"]})")),
            "SUCCESS");
  EXPECT_EQ(Send(FindRequest("c", "object")),
            R"({"_COLLECTION":"c","_DATA":[{"_DATA":{"foo\u0000bar":42},"_KEY":"object"}],)"
            R"("_ERROR":"SUCCESS"})");
  EXPECT_EQ(Send(FindRequest("c", "array")),
            R"({"_COLLECTION":"c","_DATA":[{"_DATA":["\u0000"],"_KEY":"array"}],)"
            R"("_ERROR":"SUCCESS"})");
  // Queries, through the index and on the documents, tell "a\0b" from "a".
  EXPECT_EQ(Keys(Call(FindRequest("c", "", R"({"v":"a\u0000b"})"))),
            std::vector<std::string>{"zero"});
  EXPECT_EQ(Keys(Call(FindRequest("c", "", R"({"v":"a"})"))), std::vector<std::string>{"plain"});
  EXPECT_EQ(Keys(Call(FindRequest("c", "", R"({"tags":["a\u0000","a"]})"))),
            std::vector<std::string>{"zero"});
  EXPECT_EQ(Keys(Call(FindRequest("c", "", R"({"foo\u0000bar":42})"))),
            std::vector<std::string>{"object"});
  EXPECT_EQ(Send(FindRequest("c", "zero", "", R"({"v":1})")),
            R"({"_COLLECTION":"c","_DATA":[{"_DATA":{"v":["a\u0000b"]},"_KEY":"zero"}],)"
            R"("_ERROR":"SUCCESS"})");
  // Update operators name and compare whole texts: the unset takes "foo\0bar", not "foo".
  ASSERT_EQ(Code(CreateRequest("c", "both", R"({"foo":1,"foo\u0000bar":2})")), "SUCCESS");
  // The length is given because a std::string made from the literal alone would end at the zero
  // byte and hold just "foo".
  const std::string zero_name("foo\0bar", 7);
  EXPECT_EQ(Code(UpdateRequest({ItemUpdate("c", "both", {{zero_name, "$unset", ""}}),
                                ItemUpdate("c", "zero", {{"tags", "$pull", "a"}}),
                                ItemUpdate("c", "zero", {{"w", "$set", zero_name}})})),
            "SUCCESS");
  EXPECT_EQ(
      Send(FindRequest("c", "both")),
      R"({"_COLLECTION":"c","_DATA":[{"_DATA":{"foo":1},"_KEY":"both"}],"_ERROR":"SUCCESS"})");
  Json::Value zero;
  ASSERT_TRUE(sdswire::ParseJson(Send(FindRequest("c", "zero")), zero));
  // The pull of "a" must have removed the second tag and kept the first, which differs from it by
  // the zero byte alone.
  EXPECT_EQ(zero["_DATA"][0]["_DATA"]["tags"][0].asString(), std::string("a\0", 2));
  EXPECT_EQ(zero["_DATA"][0]["_DATA"]["tags"].size(), 1u);
  EXPECT_EQ(zero["_DATA"][0]["_DATA"]["w"].asString(), zero_name);
  // A key holding a zero byte names its own item, and comes back whole.
  const std::string zero_key = Envelope("CREATE", R"("_COLLECTION":"c","_KEY":"k\u0000z",)"
                                                  R"("_VALUE":"1")");
  ASSERT_EQ(Code(zero_key), "SUCCESS");
  // The shorter key must not reach the item whose key merely begins with it.
  EXPECT_EQ(Code(FindRequest("c", "k")), "NOT_FOUND");
  EXPECT_EQ(Send(Envelope("FIND", R"("_COLLECTION":"c","_KEY":"k\u0000z")")),
            R"({"_COLLECTION":"c","_DATA":[{"_DATA":1,"_KEY":"k\u0000z"}],"_ERROR":"SUCCESS"})");
}

TEST_F(HandlerTest, AnItemStoredTooDeepToReadCanStillBeDeleted) {
  // As an UPDATE at a path of 1,001 names could leave one before paths were limited.
  std::string deep;
  // Builds 1001 objects inside each other, nearly twice the 512 levels that a request may have.
  for (int i = 0; i < 1001; ++i) deep += R"({"a":)";
  deep += R"("v")" + std::string(1001, '}');
  // Goes to the store directly, as the handler would refuse the value. The null document stands in
  // for the parse, and the text is what gets stored.
  ASSERT_TRUE(store_->Create("c", "deep", Json::Value(), deep).ok());
  // The delete must succeed without parsing the stored text; otherwise such an item could never be
  // removed.
  EXPECT_EQ(Code(DeleteRequest("c", "deep")), "SUCCESS");
  EXPECT_EQ(Code(FindRequest("c", "deep")), "NOT_FOUND");
}

}  // namespace
}  // namespace dvksvc_test
