// The library against the live service: every operation end to end, the real library over
// its own transport and the real socket, against the real service binary on a private
// endpoint with a fresh store.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DvKelvaneSvcInt.h"
#include "DvKelvaneSvcIntVersion.h"
#include "dvk_test/handle.h"
#include "integration_fixture.h"
#include "link/pipe_transport.h"
#include "link/wire_log.h"
#include "sdswire/json_read.h"

namespace dvksvc_test {
namespace {

class LibraryEndToEndTest : public LiveServiceTest {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    DRVL_SDS::link::SetPipeNameForTesting(pipe_name());
    db_ = dvk_test::NewHandle();
    ASSERT_NE(db_, nullptr);
  }
  void TearDown() override {
    db_.reset();
    DRVL_SDS::link::SetPipeNameForTesting("");
    DRVL_SDS::link::ResetLogFilePath();
    LiveServiceTest::TearDown();
  }

  static std::string Member(const std::string& document, const char* name) {
    Json::Value value;
    sdswire::ParseJson(document, value);
    return sdswire::ReadText(sdswire::Member(value, name));
  }
  static DRVL_SDS::AssetInfo Asset(const std::string& type, const std::string& id,
                                   const std::string& upi, const std::string& state = "3") {
    return {id, type, state,
            R"({"upi":")" + upi + R"(","updateId":")" + id + R"(","name":"Update )" + id +
                R"(","severity":"high","files":[{"name":"f.exe","size":"10","type":"exe",)"
                R"("url":"https://x.invalid/f"}]})"};
  }
  std::vector<std::string> ListedIds(const std::string& type, const std::string& state) {
    std::vector<DRVL_SDS::AssetInfo> assets;
    EXPECT_TRUE(db_->ListAssets(assets, type, state));
    std::vector<std::string> ids;
    for (const DRVL_SDS::AssetInfo& asset : assets) ids.push_back(asset.type + "&" + asset.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  dvk_test::Handle db_;
};

TEST_F(LibraryEndToEndTest, VersionAndTheWireLog) {
  const std::string log = dir_.File("wire.log");
  ASSERT_TRUE(db_->SetLogFile(log));
  std::string client, service, guid;
  ASSERT_TRUE(db_->GetVersion(client, service, guid));
  EXPECT_EQ(client, "1.0");
  EXPECT_EQ(service, DVKELVANESVCINT_VERSION);
  EXPECT_EQ(guid.size(), 38u);
  const std::string logged = dvk_test::ReadFile(log);
  EXPECT_NE(logged.find(R"(SDK S:{"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("SDK R:{\"_DATA\":\"" DVKELVANESVCINT_VERSION
                        "\",\"_ERROR\":\"SUCCESS\",\"_SDSGUID\":\"" +
                        guid),
            std::string::npos)
      << logged;
  // The identifier is the store's: the same after a restart on the same store.
  ASSERT_TRUE(Start());
  std::string again;
  ASSERT_TRUE(db_->GetVersion(client, service, again));
  EXPECT_EQ(again, guid);
}

TEST_F(LibraryEndToEndTest, GenericOperations) {
  const std::string log = dir_.File("wire.log");
  ASSERT_TRUE(db_->SetLogFile(log));
  EXPECT_TRUE(db_->CreateItem("_Notes", "n1", "/* note */ {\"text\":\"a\", \"n\": 1}"));
  // The request goes out in compact form, members in byte order; the reply comes back.
  const std::string logged = dvk_test::ReadFile(log);
  EXPECT_EQ(logged.rfind(R"(SDK S:{"_COLLECTION":"_Notes","_COMMAND":"CREATE","_KEY":"n1",)", 0),
            0u)
      << logged;
  EXPECT_NE(logged.find("\nSDK R:{"), std::string::npos) << logged;
  EXPECT_FALSE(db_->CreateItem("_Notes", "n1", "{}"));
  EXPECT_TRUE(db_->FindItem("_Notes", "n1"));
  EXPECT_FALSE(db_->FindItem("_Notes", "n2"));

  std::vector<DRVL_SDS::StoreItem> items;
  ASSERT_TRUE(db_->QueryItems("_Notes", "n1", "", "", items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].collection, "_Notes");
  EXPECT_EQ(items[0].key, "n1");
  EXPECT_EQ(items[0].value, R"({"n":1,"text":"a"})");

  ASSERT_TRUE(db_->CreateItem("_Notes", "n0", R"({"text":"b","n":1})"));
  DRVL_SDS::ItemUpdate update{
      "_Notes", "n1", {{"tags", "$push", "x"}, {"tags", "$PUSH", "y"}, {"text", "$set", "7"}}};
  ASSERT_TRUE(db_->UpdateItem({update}));
  items.clear();
  ASSERT_TRUE(db_->QueryItems("_Notes", "", R"({"n":1})", R"({"tags":"1","text":"1"})", items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].key, "n0");
  EXPECT_EQ(items[0].value, R"({"text":["b"]})");
  EXPECT_EQ(items[1].key, "n1");
  EXPECT_EQ(items[1].value, R"({"tags":[["x","y"]],"text":["7"]})");

  // One failing item update leaves the others undone too.
  DRVL_SDS::ItemUpdate missing{"_Notes", "absent", {{"text", "$set", "z"}}};
  DRVL_SDS::ItemUpdate fine{"_Notes", "n0", {{"text", "$set", "z"}}};
  EXPECT_FALSE(db_->UpdateItem({fine, missing}));
  items.clear();
  ASSERT_TRUE(db_->QueryItems("_Notes", "n0", "", "", items));
  EXPECT_EQ(Member(items.at(0).value, "text"), "b");

  EXPECT_TRUE(db_->DeleteItem("_Notes", "n1"));
  EXPECT_FALSE(db_->DeleteItem("_Notes", "n1"));
  EXPECT_FALSE(db_->FindItem("_Notes", "n1"));
}

TEST_F(LibraryEndToEndTest, ProductsAssetsStatesAndUpdateDetails) {
  ASSERT_TRUE(db_->AddProductInfo({"Dravo", "Kel", "Main", "1.2"}));
  ASSERT_TRUE(db_->AddProductInfo({"Dravo", "Kel", "Tool", "3.0"}));
  EXPECT_FALSE(db_->AddProductInfo({"Dravo", "Kel", "Main", "9.9"}));  // same key
  std::vector<DRVL_SDS::ProductInfo> products;
  ASSERT_TRUE(db_->ListProductInfo(products));
  ASSERT_EQ(products.size(), 2u);
  EXPECT_EQ(products[0].upiPart3, "Main");
  EXPECT_EQ(products[0].upiPart4, "1.2");
  EXPECT_EQ(products[1].upiPart3, "Tool");

  const std::string main_upi = "Dravo&Kel&Main&1.2";
  ASSERT_TRUE(db_->AddAsset(Asset("5", "u1", main_upi)));
  ASSERT_TRUE(db_->AddAsset(Asset("5", "u2", main_upi, "14")));
  ASSERT_TRUE(db_->AddAsset(Asset("7", "d1", main_upi)));
  ASSERT_TRUE(db_->AddAsset(Asset("5", "t1", "Dravo&Kel&Tool&3.0")));
  EXPECT_FALSE(db_->AddAsset(Asset("5", "u1", main_upi)));

  EXPECT_EQ(ListedIds("", ""), (std::vector<std::string>{"5&t1", "5&u1", "5&u2", "7&d1"}));
  EXPECT_EQ(ListedIds("7", ""), (std::vector<std::string>{"7&d1"}));
  EXPECT_EQ(ListedIds("", "14"), (std::vector<std::string>{"5&u2"}));

  ASSERT_TRUE(db_->SetAssetState("5", "u1", "12"));
  EXPECT_FALSE(db_->SetAssetState("5", "none", "12"));
  DRVL_SDS::AssetInfo asset;
  ASSERT_TRUE(db_->GetAsset("5", "u1", asset));
  EXPECT_EQ(asset.state, "12");
  EXPECT_EQ(asset.id, "u1");
  EXPECT_EQ(Member(asset.documentJson, "state"), "12");
  EXPECT_EQ(ListedIds("5", "12"), (std::vector<std::string>{"5&u1"}));
  EXPECT_EQ(ListedIds("5", "3"), (std::vector<std::string>{"5&t1"}));

  DRVL_SDS::AssetInfo replaced = Asset("7", "d1", main_upi, "4");
  ASSERT_TRUE(db_->ReplaceAsset(replaced));
  ASSERT_TRUE(db_->GetAsset("7", "d1", asset));
  EXPECT_EQ(asset.state, "4");

  // Update details of the main product: type 5 with bit 1, type 7 with bit 2, never state 14.
  const DRVL_SDS::DvWString p1 = u"Dravo", p2 = u"Kel", p3 = u"Main", p4 = u"1.2";
  std::vector<DRVL_SDS::UpdateDetail> details;
  ASSERT_TRUE(db_->GetUpdateDetails(p1.c_str(), p2.c_str(), p3.c_str(), p4.c_str(), 3, details));
  std::vector<std::u16string> ids;
  for (const DRVL_SDS::UpdateDetail& detail : details) {
    ids.emplace_back(detail.id.begin(), detail.id.end());
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"d1", u"u1"}));
  for (const DRVL_SDS::UpdateDetail& detail : details) {
    EXPECT_EQ(std::u16string(detail.fileName.begin(), detail.fileName.end()), u"f.exe");
  }

  // Removing the main product takes its type-5 assets along, not its type-7 one, and not
  // those of the other product.
  ASSERT_TRUE(db_->RemoveProductInfo({"Dravo", "Kel", "Main", ""}));
  products.clear();
  ASSERT_TRUE(db_->ListProductInfo(products));
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0].upiPart3, "Tool");
  EXPECT_EQ(ListedIds("", ""), (std::vector<std::string>{"5&t1", "7&d1"}));

  ASSERT_TRUE(db_->RemoveAsset("7", "d1"));
  EXPECT_FALSE(db_->RemoveAsset("7", "d1"));
  EXPECT_FALSE(db_->GetAsset("7", "d1", asset));
}

// A service whose reply limit is raised past the 1 MiB default lists more assets of one
// type than one 1 MiB reply holds, and the library reads the 1.5 MB reply whole.
TEST_F(LibraryEndToEndTest, ARaisedReplyLimitListsWhatTheDefaultCannot) {
  const std::string blob(500 * 1000, 'b');
  auto add_three = [&] {
    for (const char* id : {"big1", "big2", "big3"}) {
      ASSERT_TRUE(db_->AddAsset({id, "9", "1", R"({"blob":")" + blob + "\"}"}));
    }
  };
  add_three();
  std::vector<DRVL_SDS::AssetInfo> assets;
  EXPECT_FALSE(db_->ListAssets(assets, "9", ""));  // TOO_LARGE within 1 MiB

  ASSERT_TRUE(Start({"--max-reply-bytes", "4194304"})) << dvk_test::ReadFile(log_path());
  const std::string log = dir_.File("wire.log");
  ASSERT_TRUE(db_->SetLogFile(log));
  ASSERT_TRUE(db_->ListAssets(assets, "9", ""));
  ASSERT_EQ(assets.size(), 3u);
  for (const DRVL_SDS::AssetInfo& asset : assets) {
    EXPECT_EQ(Member(asset.documentJson, "blob").size(), blob.size()) << asset.id;
  }
  const std::string logged = dvk_test::ReadFile(log);
  EXPECT_GT(logged.size() - logged.find("\nSDK R:"), 1500u * 1000);
  // An item as large as the raised limit allows is stored; past it, refused.
  const std::string whole(3 << 20, 'w');
  EXPECT_TRUE(db_->CreateItem("c", "whole", "\"" + whole + "\""));
  EXPECT_FALSE(db_->CreateItem("c", "past", "\"" + whole + whole + "\""));
}

// Pages of a query through QueryItems, whose texts travel unchanged: "$limit" and "$after"
// give the next keys in byte order, a page ends before the 1 MiB reply limit, and a count
// comes back as one item.
TEST_F(LibraryEndToEndTest, QueryModifiersPageAndCountThroughQueryItems) {
  std::vector<std::string> keys;
  for (int i = 0; i < 350; ++i) {
    keys.push_back("n" + std::to_string(i));
    ASSERT_TRUE(
        db_->CreateItem("_Notes", keys.back(), R"({"kind":"note","i":)" + std::to_string(i) + "}"));
  }
  std::sort(keys.begin(), keys.end());
  const std::size_t from = 117;
  std::vector<DRVL_SDS::StoreItem> items;
  ASSERT_TRUE(db_->QueryItems(
      "_Notes", "", R"({"kind":"note","$limit":100,"$after":")" + keys[from] + "\"}", "", items));
  ASSERT_EQ(items.size(), 100u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].key, keys[from + 1 + i]);
    EXPECT_EQ(items[i].collection, "_Notes");
  }
  items.clear();
  ASSERT_TRUE(db_->QueryItems("_Notes", "", R"({"kind":"note","$count":true})", "", items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].key, "$count");
  EXPECT_EQ(items[0].value, "350");
  items.clear();
  ASSERT_TRUE(db_->QueryItems("_Notes", "", R"({"$countBy":"kind"})", "", items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].key, "\"note\"");
  EXPECT_EQ(items[0].value, "350");
  // Refused modifiers append nothing.
  items.clear();
  for (const char* query : {R"({"$limit":0})", R"({"$limit":10001})", R"({"$after":1})",
                            R"({"$count":true,"$limit":5})", R"({"$top":5})"}) {
    EXPECT_FALSE(db_->QueryItems("_Notes", "", query, "", items)) << query;
  }
  EXPECT_TRUE(items.empty());

  // Items of 300 KB: three fit in the default reply; each page of "$limit" 100 ends there.
  const std::string blob(300 * 1000, 'b');
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(db_->CreateItem("_Big", "b" + std::to_string(i), R"({"blob":")" + blob + "\"}"));
  }
  EXPECT_FALSE(db_->QueryItems("_Big", "", "{}", "", items));
  std::vector<std::size_t> sizes;
  std::string after;
  for (;;) {
    std::vector<DRVL_SDS::StoreItem> page;
    ASSERT_TRUE(
        db_->QueryItems("_Big", "", R"({"$limit":100,"$after":")" + after + "\"}", "", page));
    if (page.empty()) break;
    sizes.push_back(page.size());
    after = page.back().key;
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 2}));
}

TEST_F(LibraryEndToEndTest, AReplyLimitOutsideWhatTheLibraryReadsIsRefused) {
  for (const char* limit : {"0", "1023", "268435457", "many"}) {
    EXPECT_FALSE(Start({"--max-reply-bytes", limit})) << limit;
    EXPECT_NE(dvk_test::ReadFile(log_path()).find("--max-reply-bytes"), std::string::npos);
  }
}

TEST_F(LibraryEndToEndTest, AReplyNearTheServicesLimitArrivesWhole) {
  // About 900 KiB: far more than one socket buffer, so the reply arrives in many pieces.
  const std::string text(900 * 1024, 'q');
  const std::string value = "{\"text\":\"" + text + "\"}";
  ASSERT_TRUE(db_->CreateItem("c", "big", value));
  std::vector<DRVL_SDS::StoreItem> items;
  ASSERT_TRUE(db_->QueryItems("c", "big", "", "", items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].value.size(), value.size());
  EXPECT_EQ(items[0].value, value);
}

TEST_F(LibraryEndToEndTest, ThreadsExchangeAtOnceEachOnItsOwnConnection) {
  std::vector<std::thread> threads;
  std::vector<int> created(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t, &created] {
      for (int i = 0; i < 20; ++i) {
        const std::string key = std::to_string(t) + "-" + std::to_string(i);
        if (db_->CreateItem("c", key, "{\"n\":" + std::to_string(i) + "}") &&
            db_->FindItem("c", key)) {
          ++created[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(created, std::vector<int>(8, 20));
}

// "a.a.a..." with count member names.
std::string PathOf(std::size_t count) {
  std::string path = "a";
  for (std::size_t i = 1; i < count; ++i) path += ".a";
  return path;
}

TEST_F(LibraryEndToEndTest, DeepPathsAreRefusedAndEveryStoredItemStaysReadable) {
  const std::string log = dir_.File("wire.log");
  ASSERT_TRUE(db_->SetLogFile(log));
  const std::string upi = "Dravo&Kel&Main&1.2";
  ASSERT_TRUE(db_->AddProductInfo({"Dravo", "Kel", "Main", "1.2"}));
  ASSERT_TRUE(db_->AddAsset(Asset("5", "u1", upi)));

  // 200 KB of path once crashed the service; 1,001 names left an item that no reply of its
  // collection could carry to the library.
  EXPECT_FALSE(db_->UpdateItem({{"_Asset", "5&u1", {{PathOf(100000), "$set", "x"}}}}));
  EXPECT_FALSE(db_->UpdateItem({{"_Asset", "5&u1", {{PathOf(1001), "$set", "x"}}}}));
  const std::string logged = dvk_test::ReadFile(log);
  EXPECT_NE(logged.find(R"(SDK R:{"_ERROR":"BAD_UPDATE","_MESSAGE":"path \"a.a.a)"),
            std::string::npos);
  EXPECT_NE(logged.find("has 100000 member names; at most 512 are served"), std::string::npos);
  EXPECT_NE(logged.find("has 1001 member names; at most 512 are served"), std::string::npos);
  std::string client, service, guid;
  EXPECT_TRUE(db_->GetVersion(client, service, guid));

  // The deepest item that an update can make reads back whole, through the typed operations
  // and through the deepest projection of it.
  ASSERT_TRUE(db_->UpdateItem({{"_Asset", "5&u1", {{PathOf(512), "$set", "x"}}}}));
  EXPECT_EQ(ListedIds("5", ""), std::vector<std::string>{"5&u1"});
  const DRVL_SDS::DvWString p1 = u"Dravo", p2 = u"Kel", p3 = u"Main", p4 = u"1.2";
  std::vector<DRVL_SDS::UpdateDetail> details;
  ASSERT_TRUE(db_->GetUpdateDetails(p1.c_str(), p2.c_str(), p3.c_str(), p4.c_str(), 1, details));
  EXPECT_EQ(details.size(), 1u);
  std::vector<DRVL_SDS::StoreItem> items;
  ASSERT_TRUE(db_->QueryItems("_Asset", "5&u1", "", "{\"" + PathOf(511) + "\":1}", items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].value, "{\"" + PathOf(511) + R"(":[{"a":"x"}]})");
  EXPECT_TRUE(db_->RemoveAsset("5", "u1"));
}

// A key from a fixed buffer, its trailing zero bytes, names the item the caller meant; a
// zero byte before another byte is refused, and the item stays.
TEST_F(LibraryEndToEndTest, TrailingZeroBytesAreCutAndAnInnerOneIsRefused) {
  const std::string zero(1, '\0');
  ASSERT_TRUE(db_->CreateItem("c", "k" + zero + zero, R"({"a":1})" + zero));
  std::vector<DRVL_SDS::StoreItem> items;
  ASSERT_TRUE(db_->QueryItems("c", "", R"({"a":1})" + zero + "x", "", items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].key, "k");
  EXPECT_EQ(items[0].value, R"({"a":1})");
  EXPECT_FALSE(db_->DeleteItem("c", "k" + zero + "x"));
  EXPECT_TRUE(db_->DeleteItem("c", "k" + zero));
  EXPECT_FALSE(db_->FindItem("c", "k"));
}

// The updates of a product whose parts hold "&" are found under its very UPI text.
TEST_F(LibraryEndToEndTest, UpdateDetailsOfAPartHoldingAnAmpersand) {
  ASSERT_TRUE(db_->AddAsset(Asset("3", "t1", "Tools & More&B&C&D")));
  ASSERT_TRUE(db_->AddAsset(Asset("3", "t2", "Tools & More&B&C&D&E")));
  const DRVL_SDS::DvWString p1 = u"Tools & More", p2 = u"B", p3 = u"C", p4 = u"D";
  std::vector<DRVL_SDS::UpdateDetail> details;
  ASSERT_TRUE(db_->GetUpdateDetails(p1.c_str(), p2.c_str(), p3.c_str(), p4.c_str(), 0, details));
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(std::u16string(details[0].id.begin(), details[0].id.end()), u"t1");
}

TEST_F(LibraryEndToEndTest, ZeroCharactersAreStoredAndReturnedWhole) {
  ASSERT_TRUE(db_->CreateItem("c", "object", R"({"foo\u0000bar": 42})"));
  ASSERT_TRUE(db_->CreateItem("c", "array", R"(["\u0000"])"));
  // As the service sends them: written as \u0000, so that no zero byte is on the wire.
  EXPECT_EQ(Exchange(R"({"_COMMAND":"FIND","_PROTOCOL":"SDS-V1","_COLLECTION":"c","_KEY":"",)"
                     R"("_QUERY":{}})"),
            R"({"_COLLECTION":"c","_DATA":[{"_DATA":["\u0000"],"_KEY":"array"},)"
            R"({"_DATA":{"foo\u0000bar":42},"_KEY":"object"}],"_ERROR":"SUCCESS"})");
  EXPECT_TRUE(db_->FindItem("c", "object"));
}

}  // namespace
}  // namespace dvksvc_test
