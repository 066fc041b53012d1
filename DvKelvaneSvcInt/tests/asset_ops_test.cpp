// The asset operations: their requests, refusals and reading of replies.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "asset/asset_ops.h"
#include "handle_fixture.h"
#include "record_matchers.h"

namespace dvk_test {
namespace {

using AssetTest = HandleTest;
using DRVL_SDS::AssetInfo;
using DRVL_SDS::StoreItem;

// The CREATE on "_Asset" under key; value is the stored text as it stands inside "_VALUE".
std::string CreateRequest(const std::string& key, const std::string& value) {
  // Members stand in sorted order, as the JSON library writes them, because the tests compare
  // whole request texts. The value sits inside a JSON string, so callers pass its quotes already
  // escaped.
  return R"({"_COLLECTION":"_Asset","_COMMAND":"CREATE","_KEY":")" + key +
         R"(","_PROTOCOL":"SDS-V1","_VALUE":")" + value + "\"}";
}
std::string DeleteRequest(const std::string& key) {
  return R"({"_COLLECTION":"_Asset","_COMMAND":"DELETE","_KEY":")" + key +
         R"(","_PROTOCOL":"SDS-V1"})";
}
// query is JSON text placed in the request as it is, not as a quoted string. An empty one leaves
// "_QUERY" out altogether.
std::string FindRequest(const std::string& key, const std::string& query) {
  return R"({"_COLLECTION":"_Asset","_COMMAND":"FIND","_KEY":")" + key +
         R"(","_PROTOCOL":"SDS-V1")" + (query.empty() ? "" : ",\"_QUERY\":" + query) + "}";
}

// The record's id, type and state are written over whatever the document holds under those names,
// and the key is type and id joined by "&".
TEST_F(AssetTest, AddAssetStoresTheDocumentWithTheRecordsThreeTexts) {
  // In order: an empty document; an empty state, still written as a member; members of the wrong
  // type replaced while others stay; comments and spacing dropped; text after the object ignored;
  // and "&" inside both id and type, where "a&b" and "c&d" give the key "a&b&c&d".
  struct Case {
    AssetInfo asset;
    const char* key;
    const char* value;
  } cases[] = {
      {{"i", "t", "s", "{}"}, "t&i", R"({\"id\":\"i\",\"state\":\"s\",\"type\":\"t\"})"},
      {{"i", "t", "", "{}"}, "t&i", R"({\"id\":\"i\",\"state\":\"\",\"type\":\"t\"})"},
      {{"i", "t", "s", R"({"z":1,"id":7,"type":{},"a":[true]})"},
       "t&i",
       R"({\"a\":[true],\"id\":\"i\",\"state\":\"s\",\"type\":\"t\",\"z\":1})"},
      {{"i", "t", "s", "/* note */ {\n  \"b\" : \"x y\" // end\n}"},
       "t&i",
       R"({\"b\":\"x y\",\"id\":\"i\",\"state\":\"s\",\"type\":\"t\"})"},
      {{"i", "t", "s", R"({"b":2}xyz)"},
       "t&i",
       R"({\"b\":2,\"id\":\"i\",\"state\":\"s\",\"type\":\"t\"})"},
      {{"c&d", "a&b", "s", "{}"},
       "a&b&c&d",
       R"({\"id\":\"c&d\",\"state\":\"s\",\"type\":\"a&b\"})"},
  };
  for (const Case& c : cases) {
    transport_.Reply(kSuccessReply);
    EXPECT_TRUE(db_->AddAsset(c.asset)) << c.asset.documentJson;
    EXPECT_EQ(transport_.last_request(), CreateRequest(c.key, c.value));
  }
  // A refusal by the service and a failed exchange both come back as plain false.
  transport_.Reply(R"({"_ERROR":"ALREADY_EXISTS"})");
  EXPECT_FALSE(db_->AddAsset({"i", "t", "s", "{}"}));
  transport_.Fail();
  EXPECT_FALSE(db_->AddAsset({"i", "t", "s", "{}"}));
}

// Records that AddAsset and ReplaceAsset refuse before anything is sent.
const AssetInfo kRefusedRecords[] = {
    {"", "t", "s", "{}"},    {"i", "", "s", "{}"},     {"i", "t", "s", ""},
    {"i", "t", "s", "{"},    {"i", "t", "s", "no"},    {"i", "t", "s", "null"},
    {"i", "t", "s", "[{}]"}, {"i", "t", "s", "5"},     {"i", "t", "s", "\"{}\""},
    {"i", "t", "s", "true"}, {"i", "t", "s", "// {}"},
};

// The refused records have an empty id, type or document, a document that does not parse, or one
// that parses to something other than an object, such as null, an array or a number.
TEST_F(AssetTest, AddAndReplaceRefuseRecordsWithoutSending) {
  for (const AssetInfo& record : kRefusedRecords) {
    EXPECT_FALSE(db_->AddAsset(record)) << record.documentJson;
    EXPECT_FALSE(db_->ReplaceAsset(record)) << record.documentJson;
  }
  // Nothing sent also covers the DELETE that begins a replace: a bad record must not cost the
  // stored asset.
  EXPECT_TRUE(transport_.requests().empty());
}

// The result is that of the CREATE alone. A DELETE answered NOT_FOUND still ends in true, so
// replacing an asset that is not stored adds it; a refused CREATE gives false even after a
// successful DELETE.
TEST_F(AssetTest, ReplaceAssetDeletesThenCreatesAndReportsTheCreate) {
  struct Case {
    const char* delete_reply;
    const char* create_reply;
    bool result;
  } cases[] = {
      {kSuccessReply, kSuccessReply, true},
      {R"({"_ERROR":"NOT_FOUND"})", kSuccessReply, true},
      {kSuccessReply, R"({"_ERROR":"ALREADY_EXISTS"})", false},
  };
  for (const Case& c : cases) {
    // A new transport for each case, so that its requests are exactly this case's DELETE and
    // CREATE, in that order.
    ScriptedTransport transport;
    transport.Reply(c.delete_reply);
    transport.Reply(c.create_reply);
    EXPECT_EQ(db_->ReplaceAsset({"i", "t", "s", "{}"}), c.result);
    EXPECT_EQ(transport.requests(),
              (std::vector<std::string>{
                  DeleteRequest("t&i"),
                  CreateRequest("t&i", R"({\"id\":\"i\",\"state\":\"s\",\"type\":\"t\"})")}));
  }
}

// An asset that is not there gives false, unlike in a replace, where the missing one is passed
// over.
TEST_F(AssetTest, RemoveAssetDeletesTheKey) {
  transport_.Reply(kSuccessReply);
  transport_.Reply(R"({"_ERROR":"NOT_FOUND"})");
  EXPECT_TRUE(db_->RemoveAsset("5", "u&1"));
  EXPECT_FALSE(db_->RemoveAsset("5", "u&1"));
  EXPECT_EQ(transport_.requests()[0], DeleteRequest("5&u&1"));
  EXPECT_FALSE(db_->RemoveAsset("", "i"));
  EXPECT_FALSE(db_->RemoveAsset("t", ""));
  // Still the two requests from above: an empty type or id is refused before sending.
  EXPECT_EQ(transport_.requests().size(), 2u);
}

// The state is changed in place by one $SET on the path "state", so the document is neither read
// nor rewritten here.
TEST_F(AssetTest, SetAssetStateSendsOneSetOfState) {
  transport_.Reply(kSuccessReply);
  EXPECT_TRUE(db_->SetAssetState("7", "a&b", "3"));
  EXPECT_EQ(
      transport_.last_request(),
      R"({"_COMMAND":"UPDATE","_PROTOCOL":"SDS-V1","_UPDATE":[{"_COLLECTION":"_Asset",)"
      R"("_KEY":"7&a&b","_UPDATE":[{"_JSONPATH":"state","_NEWVALUE":"3","_OPERATOR":"$SET"}]}]})");
  transport_.Reply(R"({"_ERROR":"NOT_FOUND"})");
  EXPECT_FALSE(db_->SetAssetState("7", "a", "3"));
  EXPECT_FALSE(db_->SetAssetState("", "a", "3"));
  EXPECT_FALSE(db_->SetAssetState("7", "", "3"));
  EXPECT_FALSE(db_->SetAssetState("7", "a", ""));
  // The three calls with an empty type, id or state added no request; only the success and the
  // NOT_FOUND were exchanges.
  EXPECT_EQ(transport_.requests().size(), 2u);
}

// Only the first item counts, and its fields come from its document: the key says "t&i", yet the
// record gets id "j" and type "other". The document text is written anew, compact and with sorted
// members at every depth, so x comes back with "a" before "b".
TEST_F(AssetTest, GetAssetReadsTheFirstItemsDocument) {
  transport_.Reply(
      R"({"_ERROR":"SUCCESS","_COLLECTION":"_Asset","_DATA":[)"
      R"({"_KEY":"t&i","_DATA":{"type":"other","state":"s","id":"j","x":{"b":1,"a":2}}},)"
      R"({"_KEY":"t&i","_DATA":{"id":"second"}}]})");
  AssetInfo asset{"old", "old", "old", "old"};
  EXPECT_TRUE(db_->GetAsset("t", "i", asset));
  EXPECT_EQ(transport_.last_request(), FindRequest("t&i", ""));
  EXPECT_EQ(asset, (AssetInfo{"j", "other", "s",
                              R"({"id":"j","state":"s","type":"other","x":{"a":2,"b":1}})"}));

  // The same record is used again: type and state, missing from this document, must become empty
  // and not keep "other" and "s".
  transport_.Reply(R"({"_ERROR":"SUCCESS","_DATA":[{"_KEY":"t&i","_DATA":{"id":"j"}}]})");
  EXPECT_TRUE(db_->GetAsset("t", "i", asset));
  EXPECT_EQ(asset, (AssetInfo{"j", "", "", R"({"id":"j"})"}));
}

// An empty list and an error verdict both count as not found. The second reply carries an item
// next to NOT_FOUND, which shows that the verdict is heeded before the data.
TEST_F(AssetTest, GetAssetLeavesTheRecordWhenNothingIsFound) {
  const AssetInfo kept{"a", "b", "c", "d"};
  for (const char* reply : {R"({"_ERROR":"SUCCESS","_DATA":[]})",
                            R"({"_ERROR":"NOT_FOUND","_DATA":[{"_KEY":"k","_DATA":{}}]})"}) {
    transport_.Reply(reply);
    AssetInfo asset = kept;
    EXPECT_FALSE(db_->GetAsset("t", "i", asset)) << reply;
    EXPECT_EQ(asset, kept);
  }
  // Empty key parts return false without an exchange, so the count stays at the two replies of the
  // loop.
  AssetInfo asset = kept;
  EXPECT_FALSE(db_->GetAsset("", "i", asset));
  EXPECT_FALSE(db_->GetAsset("t", "", asset));
  EXPECT_EQ(transport_.requests().size(), 2u);
  EXPECT_EQ(asset, kept);
}

// Fields are filled in the order id, state, type, and the document text last. The number in type
// raises, so id and state are already new while type "b" and document "d" are still the old ones.
TEST_F(AssetTest, GetAssetNonTextMemberRaisesAfterTheFieldsBeforeIt) {
  transport_.Reply(R"({"_ERROR":"SUCCESS","_DATA":[{"_DATA":{"id":"j","state":"s","type":5}}]})");
  AssetInfo asset{"a", "b", "c", "d"};
  EXPECT_THROW(db_->GetAsset("t", "i", asset), std::runtime_error);
  EXPECT_EQ(asset, (AssetInfo{"j", "b", "s", "d"}));
}

// An empty filter is left out of the query, except when both are empty: then the query asks for an
// empty type. The request's key is always empty here, since the query does the selecting.
TEST_F(AssetTest, ListAssetsQueriesByTheFilters) {
  struct Case {
    const char* type;
    const char* state;
    const char* query;
  } cases[] = {
      {"", "", R"({"type":""})"},
      {"5", "", R"({"type":"5"})"},
      {"", "14", R"({"state":"14"})"},
      {"5", "14", R"({"state":"14","type":"5"})"},
  };
  for (const Case& c : cases) {
    transport_.Reply(kSuccessReply);
    std::vector<AssetInfo> assets;
    EXPECT_TRUE(db_->ListAssets(assets, c.type, c.state));
    EXPECT_EQ(transport_.last_request(), FindRequest("", c.query));
  }
}

// Keys play no part: "x&y" yields type "5" and id "1" from the document. The reply is not filtered
// again either, so the last item, a bare string, becomes a record with empty fields and only its
// document text.
TEST_F(AssetTest, ListAssetsAppendsFromTheDocumentsAlone) {
  transport_.Reply(R"({"_ERROR":"SUCCESS","_COLLECTION":"_Asset","_DATA":[)"
                   R"({"_KEY":"x&y","_DATA":{"id":"1","type":"5","state":"2"}},)"
                   R"({"_KEY":"5&2","_DATA":{"id":"2","type":"5"}},)"
                   R"({"_KEY":"s","_DATA":"text"}]})");
  // The entry already present shows that results are appended and the vector is not cleared.
  std::vector<AssetInfo> assets{{"kept", "", "", ""}};
  EXPECT_TRUE(db_->ListAssets(assets, "5", ""));
  EXPECT_EQ(assets, (std::vector<AssetInfo>{{"kept", "", "", ""},
                                            {"1", "5", "2", R"({"id":"1","state":"2","type":"5"})"},
                                            {"2", "5", "", R"({"id":"2","type":"5"})"},
                                            {"", "", "", "\"text\""}}));

  // Neither an item under an error verdict nor a failed exchange adds anything: one kept entry and
  // three appended ones remain.
  transport_.Reply(R"({"_ERROR":"NOT_FOUND","_DATA":[{"_DATA":{"id":"1"}}]})");
  transport_.Fail();
  EXPECT_FALSE(db_->ListAssets(assets, "", ""));
  EXPECT_FALSE(db_->ListAssets(assets, "", ""));
  EXPECT_EQ(assets.size(), 4u);
}

// This reply has no spaces and its members are sorted at every level. Null reads as an empty text
// and true as "true", escapes in id are resolved in the field but kept in the document text, and
// the "id" nested under "files" is not taken for the document's own.
TEST_F(AssetTest, ListAssetsReadsTheServicesCompactReplyAsAnyOther) {
  transport_.Reply(R"({"_COLLECTION":"_Asset","_DATA":[)"
                   R"({"_DATA":{"id":"1","state":"2","type":"5"},"_KEY":"5&1"},)"
                   R"({"_DATA":{"id":null,"state":true,"type":"5"},"_KEY":"5&7"},)"
                   R"({"_DATA":{"files":[{"id":"f"}],"id":"a\"b\u0001"},"_KEY":"x"}],)"
                   R"("_ERROR":"SUCCESS"})");
  std::vector<AssetInfo> assets;
  EXPECT_TRUE(db_->ListAssets(assets, "5", ""));
  EXPECT_EQ(assets, (std::vector<AssetInfo>{
                        {"1", "5", "2", R"({"id":"1","state":"2","type":"5"})"},
                        {"", "5", "true", R"({"id":null,"state":true,"type":"5"})"},
                        {"a\"b\x01", "", "", R"({"files":[{"id":"f"}],"id":"a\"b\u0001"})"}}));
}

// The first item is complete before the second raises on its array state, so exactly one record is
// left in the vector.
TEST_F(AssetTest, ListAssetsNonTextMemberRaisesAndKeepsWhatWasAppended) {
  transport_.Reply(R"({"_ERROR":"SUCCESS","_DATA":[{"_DATA":{"id":"1"}},{"_DATA":{"state":[]}}]})");
  std::vector<AssetInfo> assets;
  EXPECT_THROW(db_->ListAssets(assets, "", ""), std::runtime_error);
  EXPECT_EQ(assets, (std::vector<AssetInfo>{{"1", "", "", R"({"id":"1"})"}}));
}

// An item whose value does not parse is passed over without an error and without ending the run:
// the middle one is still appended. Its text is kept as given, trailing comment included, since
// nothing here writes it anew.
TEST(AppendAssetsFromItems, SkipsValuesThatDoNotParse) {
  std::vector<AssetInfo> assets;
  DRVL_SDS::asset::AppendAssetsFromItems(
      {{"c", "k", "{"}, {"c", "k", R"({"id":"a","type":"t"} // note)"}, {"c", "k", ""}}, assets);
  EXPECT_EQ(assets, (std::vector<AssetInfo>{{"a", "t", "", R"({"id":"a","type":"t"} // note)"}}));
}

}  // namespace
}  // namespace dvk_test
