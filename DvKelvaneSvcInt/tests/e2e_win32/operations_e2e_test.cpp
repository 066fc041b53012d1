// Every operation of the interface table against the real service over the real pipe, with
// texts beyond ASCII in keys, documents and UPI parts.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dvk_test/temp_dir.h"
#include "e2e_support.h"

namespace dvk_e2e {
namespace {

using DRVL_SDS::AssetInfo;
using DRVL_SDS::FieldUpdate;
using DRVL_SDS::ItemUpdate;
using DRVL_SDS::ProductInfo;
using DRVL_SDS::StoreItem;
using DRVL_SDS::UpdateDetail;

// UTF-8 texts: "Grüße", "Kelvane ünd 中文", and a character beyond the basic plane.
const std::string kGreeting =
    "Gr\xC3\xBC\xC3\x9F"
    "e";
// Unlike kGreeting, this needs no split literal: a \x escape takes in all hex digits that follow
// it, and neither "n" nor a space is one, while the "e" after \x9F would be.
const std::string kMixed = "Kelvane \xC3\xBCnd \xE4\xB8\xAD\xE6\x96\x87";
const std::string kBeyondBmp = "\xF0\x9F\x94\x91";

// The parser's verdict is not passed on, so a caller sees a text that is not JSON only through its
// own checks on the returned value.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

// GoogleTest builds a new fixture for each test, so a log file set on db_ does not carry over to
// the next one. The service's store does outlive a test, which is why the tests remove what they
// add and tolerate remains of a run that broke off.
class OperationsE2E : public ::testing::Test {
 protected:
  Handle db_ = NewHandle();
};

TEST_F(OperationsE2E, GenericOperationsRoundTripNonAsciiItems) {
  const std::string collection = "e2e-" + kGreeting;
  const std::string key = "k-" + kMixed;
  const std::string value = "{\"text\":\"" + kMixed + kBeyondBmp + "\",\"count\":1}";
  db_->DeleteItem(collection, key);  // left over from an earlier run, if any

  ASSERT_TRUE(db_->CreateItem(collection, key, value));
  EXPECT_FALSE(db_->CreateItem(collection, key, value));  // the key is taken
  EXPECT_TRUE(db_->FindItem(collection, key));

  std::vector<StoreItem> items;
  ASSERT_TRUE(db_->QueryItems(collection, key, "", "", items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].key, key);
  // Compares parsed values, so member order and spacing in the returned text do not matter.
  EXPECT_EQ(Parse(items[0].value), Parse(value));

  ASSERT_TRUE(
      db_->UpdateItem({ItemUpdate{collection, key, {FieldUpdate{"text", "$set", kGreeting}}}}));
  // Cleared before each reuse, so the size checks hold whether QueryItems appends to the vector or
  // replaces its content.
  items.clear();
  // With an empty key the filter alone selects the item. It names the text that $set has just
  // written, so a match also proves that the update reached the store.
  ASSERT_TRUE(db_->QueryItems(collection, "", "{\"text\":\"" + kGreeting + "\"}", "", items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(Parse(items[0].value)["text"], kGreeting);

  ASSERT_TRUE(db_->DeleteItem(collection, key));
  EXPECT_FALSE(db_->FindItem(collection, key));
}

// The reply text of the last exchange in the wire log at path.
std::string LastLoggedReply(const std::string& path) {
  const std::string log = dvk_test::ReadFile(path);
  // The leading line feed ties the match to the start of a line. The marker is 7 characters long,
  // and the 8 also takes off the final line feed: in "SDK S:{}\nSDK R:{}\n" (18 characters) start
  // is 8, so 2 characters from position 15 are returned, "{}".
  const std::size_t start = log.rfind("\nSDK R:");
  if (start == std::string::npos || log.empty()) return "";
  return log.substr(start + 7, log.size() - start - 8);  // without the line feed
}

TEST_F(OperationsE2E, ReplyOfExactlyTheReadSizeArrivesWhole) {
  // The service answers no more than one read of 1 MiB takes. Measure what its FIND reply
  // adds to an item's value, then store the item whose reply fills the read exactly.
  dvk_test::TempDir folder;
  const std::string log = folder.File("wire.log");
  const std::string probe = "{\"blob\":\"" + kGreeting + "\"}";
  db_->DeleteItem("e2e-big", "probe");
  db_->DeleteItem("e2e-big", "whole");  // keys of one length: the same overhead
  ASSERT_TRUE(db_->CreateItem("e2e-big", "probe", probe));
  std::vector<StoreItem> items;
  ASSERT_TRUE(db_->SetLogFile(log));
  ASSERT_TRUE(db_->QueryItems("e2e-big", "probe", "", "", items));
  ASSERT_EQ(items.size(), 1u);
  const std::size_t overhead = LastLoggedReply(log).size() - items[0].value.size();

  // probe.size() less kGreeting.size() is the 11 characters of JSON around the text (18 - 7). With
  // an overhead of 100, for example, blob is 1048576 - 100 - 18 + 7 = 1048465, the value is
  // 1048476 long, and the reply comes to exactly 1048576.
  const std::size_t blob = (1u << 20) - overhead - probe.size() + kGreeting.size();
  const std::string value = "{\"blob\":\"" + std::string(blob, 'x') + "\"}";
  ASSERT_TRUE(db_->CreateItem("e2e-big", "whole", value));
  items.clear();
  ASSERT_TRUE(db_->QueryItems("e2e-big", "whole", "", "", items));
  ASSERT_TRUE(db_->SetLogFile(""));
  // The log holds both queries by now; the last reply is the one for "whole".
  EXPECT_EQ(LastLoggedReply(log).size(), 1u << 20);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].value.size(), value.size());
  // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing two texts of about a
  // megabyte; the size check before it tells a cut value from an altered one.
  EXPECT_TRUE(items[0].value == value);
  EXPECT_TRUE(db_->DeleteItem("e2e-big", "probe"));
  EXPECT_TRUE(db_->DeleteItem("e2e-big", "whole"));
}

TEST_F(OperationsE2E, ProductInformationWithItsAssets) {
  const ProductInfo info{"Dravolin", kGreeting, kMixed, "4.0"};
  const std::string key = info.upiPart1 + "&" + info.upiPart2 + "&" + info.upiPart3;
  const std::string upi = key + "&" + info.upiPart4;
  db_->RemoveProductInfo(info);

  ASSERT_TRUE(db_->AddProductInfo(info));
  std::vector<ProductInfo> infos;
  ASSERT_TRUE(db_->ListProductInfo(infos));
  // Looks for the record by all four parts instead of counting entries, since the store may hold
  // other products.
  auto listed = [&](const std::vector<ProductInfo>& list) {
    return std::any_of(list.begin(), list.end(), [&](const ProductInfo& p) {
      return p.upiPart1 == info.upiPart1 && p.upiPart2 == info.upiPart2 &&
             p.upiPart3 == info.upiPart3 && p.upiPart4 == info.upiPart4;
    });
  };
  EXPECT_TRUE(listed(infos));

  // An update of the product (type "5"), removed with the record.
  ASSERT_TRUE(db_->ReplaceAsset(
      AssetInfo{"pi-u1", "5", "1", "{\"upi\":\"" + upi + "\",\"updateId\":\"pi-u1\"}"}));
  ASSERT_TRUE(db_->RemoveProductInfo(info));
  infos.clear();
  ASSERT_TRUE(db_->ListProductInfo(infos));
  EXPECT_FALSE(listed(infos));
  AssetInfo gone;
  EXPECT_FALSE(db_->GetAsset("5", "pi-u1", gone));
}

TEST_F(OperationsE2E, AssetsAddGetListChangeReplaceRemove) {
  const std::string type = "e2e-" + kGreeting;
  db_->RemoveAsset(type, "a1");
  db_->RemoveAsset(type, "a2");

  ASSERT_TRUE(db_->AddAsset(AssetInfo{"a1", type, "new", "{\"title\":\"" + kMixed + "\"}"}));
  ASSERT_TRUE(db_->AddAsset(AssetInfo{"a2", type, "old", "{}"}));
  EXPECT_FALSE(db_->AddAsset(AssetInfo{"a1", type, "new", "{}"}));  // already there

  AssetInfo asset;
  ASSERT_TRUE(db_->GetAsset(type, "a1", asset));
  EXPECT_EQ(asset.id, "a1");
  EXPECT_EQ(asset.type, type);
  EXPECT_EQ(asset.state, "new");
  EXPECT_EQ(Parse(asset.documentJson)["title"], kMixed);

  std::vector<AssetInfo> assets;
  // The third argument narrows the list to one state, so "a1", which is "new", stays out. The
  // empty string at the end of this test lists the type in any state.
  ASSERT_TRUE(db_->ListAssets(assets, type, "old"));
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].id, "a2");

  ASSERT_TRUE(db_->SetAssetState(type, "a2", kGreeting));
  ASSERT_TRUE(db_->GetAsset(type, "a2", asset));
  EXPECT_EQ(asset.state, kGreeting);

  ASSERT_TRUE(db_->ReplaceAsset(AssetInfo{"a1", type, "replaced", "{\"v\":2}"}));
  ASSERT_TRUE(db_->GetAsset(type, "a1", asset));
  EXPECT_EQ(asset.state, "replaced");
  EXPECT_EQ(Parse(asset.documentJson)["v"], 2);
  // Replacing swaps the whole document; a merge would have kept "title" beside "v".
  EXPECT_FALSE(Parse(asset.documentJson).isMember("title"));

  EXPECT_TRUE(db_->RemoveAsset(type, "a1"));
  EXPECT_TRUE(db_->RemoveAsset(type, "a2"));
  // Removing an asset that is already gone reports false, which is why the results of the two
  // removals at the start are ignored.
  EXPECT_FALSE(db_->RemoveAsset(type, "a2"));
  assets.clear();
  ASSERT_TRUE(db_->ListAssets(assets, type, ""));
  EXPECT_TRUE(assets.empty());
}

TEST_F(OperationsE2E, UpdateDetailsOfANonAsciiProductInUtf16) {
  const std::string upi = "Dravolin&" + kGreeting + "&" + kMixed + "&5.0";
  const std::string document = "{\"upi\":\"" + upi + "\",\"name\":\"" + kGreeting + kBeyondBmp +
                               "\",\"severity\":\"high\",\"files\":[{\"name\":\"setup.exe\","
                               "\"type\":\"exe\",\"url\":\"https://example.invalid/s\","
                               "\"size\":\"1024\"}]}";
  ASSERT_TRUE(db_->ReplaceAsset(AssetInfo{"ud-1", "5", "1", document}));
  ASSERT_TRUE(db_->ReplaceAsset(AssetInfo{"ud-gone", "5", "14", document}));  // never listed

  // These spell kGreeting and kMixed in UTF-16 and must change along with them: the query passes
  // wide text, while the stored "upi" is UTF-8, and the two have to match.
  const wchar_t* const part2 = L"Gr\u00FC\u00DFe";
  const wchar_t* const part3 = L"Kelvane \u00FCnd \u4E2D\u6587";
  std::vector<UpdateDetail> details;
  ASSERT_TRUE(db_->GetUpdateDetails(L"Dravolin", part2, part3, L"5.0", 0, details));
  EXPECT_TRUE(details.empty());  // type "5" needs bit value 1
  ASSERT_TRUE(db_->GetUpdateDetails(L"Dravolin", part2, part3, L"5.0", 1, details));
  ASSERT_EQ(details.size(), 1u);
  EXPECT_TRUE(details[0].id == L"ud-1");
  // U+1F511 is four bytes in the stored document but two wchar_t units here, D83D and DD11, so a
  // conversion limited to single units would fail this check.
  EXPECT_TRUE(details[0].name == L"Gr\u00FC\u00DFe\U0001F511");  // a surrogate pair
  EXPECT_TRUE(details[0].severity == L"high");
  EXPECT_TRUE(details[0].fileName == L"setup.exe");
  EXPECT_TRUE(details[0].fileSize == L"1024");

  EXPECT_TRUE(db_->RemoveAsset("5", "ud-1"));
  EXPECT_TRUE(db_->RemoveAsset("5", "ud-gone"));
}

TEST_F(OperationsE2E, WireLogHoldsTwoLinesWithBareLineFeeds) {
  dvk_test::TempDir folder;
  const std::string path = folder.File("wire.log");
  ASSERT_TRUE(db_->SetLogFile(path));
  // The item does not exist, so this single exchange gives one request line and one reply line,
  // the reply carrying an error text.
  const bool found = db_->FindItem("e2e-log", kGreeting);
  ASSERT_TRUE(db_->SetLogFile(""));
  EXPECT_FALSE(found);

  const std::string log = dvk_test::ReadFile(path);
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  // Searching backwards from position 0 can match only there, so this tests that the log begins
  // with the request.
  ASSERT_EQ(log.rfind("SDK S:{", 0), 0u) << log;
  const std::size_t reply_line = log.find("}\nSDK R:{");
  ASSERT_NE(reply_line, std::string::npos) << log;
  EXPECT_NE(log.find(kGreeting), std::string::npos);  // the key, byte for byte
  EXPECT_EQ(log.substr(log.size() - 2), "}\n");
  // The match starts at the request's closing brace; 8 characters on is the reply's opening brace,
  // where parsing begins.
  EXPECT_EQ(Parse(log.substr(reply_line + 8))["_ERROR"].isString(), true);
}

}  // namespace
}  // namespace dvk_e2e
