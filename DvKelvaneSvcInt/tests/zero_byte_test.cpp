// Every text that the library writes into a request refuses a zero byte: the compact form
// ends a string there, so "a\0b" would reach the service as "a" and name another item.
// Refused means false, nothing sent, out-parameters untouched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "handle_fixture.h"
#include "record_matchers.h"

namespace dvk_test {
namespace {

using DRVL_SDS::AssetInfo;
using DRVL_SDS::DvAppInfoDbV1;
using DRVL_SDS::FieldUpdate;
using DRVL_SDS::ItemUpdate;
using DRVL_SDS::ProductInfo;
using DRVL_SDS::StoreItem;

const std::string Z("a\0b", 3);  // a text holding a zero byte
// Documents without a zero byte in their text that parse into one.
const std::string kEscapedZeroValue = R"({"a":"x\u0000y"})";
const std::string kEscapedZeroName = R"({"a\u0000b":""})";

const StoreItem kKeptItem{"kept", "kept", "{}"};
const AssetInfo kKeptAsset{"kept", "kept", "kept", "{}"};

bool Query(DvAppInfoDbV1& db, const std::string& c, const std::string& k, const std::string& q,
           const std::string& p) {
  std::vector<StoreItem> items{kKeptItem};
  const bool result = db.QueryItems(c, k, q, p, items);
  EXPECT_EQ(items, std::vector<StoreItem>{kKeptItem});
  return result;
}

bool List(DvAppInfoDbV1& db, const std::string& type, const std::string& state) {
  std::vector<AssetInfo> assets{kKeptAsset};
  const bool result = db.ListAssets(assets, type, state);
  EXPECT_EQ(assets, std::vector<AssetInfo>{kKeptAsset});
  return result;
}

bool Get(DvAppInfoDbV1& db, const std::string& type, const std::string& id) {
  AssetInfo asset = kKeptAsset;
  const bool result = db.GetAsset(type, id, asset);
  EXPECT_EQ(asset, kKeptAsset);
  return result;
}

bool Update(DvAppInfoDbV1& db, const ItemUpdate& refused) {
  const ItemUpdate fine{"c", "k", {FieldUpdate{"p", "$set", "v"}}};
  return db.UpdateItem({fine, refused});
}

TEST_F(HandleTest, EveryTextArgumentHoldingAZeroByteIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::function<bool(DvAppInfoDbV1&)> call;
  };
  const Case cases[] = {
      {"FindItem collection", [](DvAppInfoDbV1& db) { return db.FindItem(Z, "k"); }},
      {"FindItem key", [](DvAppInfoDbV1& db) { return db.FindItem("c", Z); }},
      {"CreateItem collection", [](DvAppInfoDbV1& db) { return db.CreateItem(Z, "k", "{}"); }},
      {"CreateItem key", [](DvAppInfoDbV1& db) { return db.CreateItem("c", Z, "{}"); }},
      // The value parses up to the zero byte, and what follows would be lost.
      {"CreateItem value", [](DvAppInfoDbV1& db) { return db.CreateItem("c", "k", "{}" + Z); }},
      {"DeleteItem collection", [](DvAppInfoDbV1& db) { return db.DeleteItem(Z, "k"); }},
      {"DeleteItem key", [](DvAppInfoDbV1& db) { return db.DeleteItem("c", Z); }},
      {"QueryItems collection", [](DvAppInfoDbV1& db) { return Query(db, Z, "k", "", ""); }},
      {"QueryItems key", [](DvAppInfoDbV1& db) { return Query(db, "c", Z, "", ""); }},
      {"QueryItems query text", [](DvAppInfoDbV1& db) { return Query(db, "c", "", "{}" + Z, ""); }},
      {"QueryItems query value",
       [](DvAppInfoDbV1& db) { return Query(db, "c", "", kEscapedZeroValue, ""); }},
      {"QueryItems query name",
       [](DvAppInfoDbV1& db) { return Query(db, "c", "", kEscapedZeroName, ""); }},
      {"QueryItems projection text",
       [](DvAppInfoDbV1& db) { return Query(db, "c", "k", "", "{}" + Z); }},
      {"QueryItems projection name",
       [](DvAppInfoDbV1& db) { return Query(db, "c", "k", "", kEscapedZeroName); }},
      {"UpdateItem collection",
       [](DvAppInfoDbV1& db) {
         return Update(db, {Z, "k", {}});
       }},
      {"UpdateItem key",
       [](DvAppInfoDbV1& db) {
         return Update(db, {"c", Z, {}});
       }},
      {"UpdateItem path",
       [](DvAppInfoDbV1& db) {
         return Update(db, {"c", "k", {{Z, "$set", "v"}}});
       }},
      {"UpdateItem operator",
       [](DvAppInfoDbV1& db) {
         return Update(db, {"c", "k", {{"p", "$set" + Z, "v"}}});
       }},
      {"UpdateItem value",
       [](DvAppInfoDbV1& db) {
         return Update(db, {"c", "k", {{"p", "$push", Z}}});
       }},
      {"UpdateItem value of $unset",
       [](DvAppInfoDbV1& db) {
         return Update(db, {"c", "k", {{"p", "$unset", Z}}});
       }},
      {"AddProductInfo part 1",
       [](DvAppInfoDbV1& db) {
         return db.AddProductInfo({Z, "B", "C", "D"});
       }},
      {"AddProductInfo part 3",
       [](DvAppInfoDbV1& db) {
         return db.AddProductInfo({"A", "B", Z, "D"});
       }},
      {"AddProductInfo part 4",
       [](DvAppInfoDbV1& db) {
         return db.AddProductInfo({"A", "B", "C", Z});
       }},
      {"RemoveProductInfo part 2",
       [](DvAppInfoDbV1& db) {
         return db.RemoveProductInfo({"A", Z, "C", ""});
       }},
      {"ListAssets type", [](DvAppInfoDbV1& db) { return List(db, Z, ""); }},
      {"ListAssets state", [](DvAppInfoDbV1& db) { return List(db, "5", Z); }},
      {"AddAsset id",
       [](DvAppInfoDbV1& db) {
         return db.AddAsset({Z, "5", "1", "{}"});
       }},
      {"AddAsset type",
       [](DvAppInfoDbV1& db) {
         return db.AddAsset({"U", Z, "1", "{}"});
       }},
      {"AddAsset state",
       [](DvAppInfoDbV1& db) {
         return db.AddAsset({"U", "5", Z, "{}"});
       }},
      {"AddAsset document text",
       [](DvAppInfoDbV1& db) {
         return db.AddAsset({"U", "5", "1", "{}" + Z});
       }},
      {"AddAsset document value",
       [](DvAppInfoDbV1& db) {
         return db.AddAsset({"U", "5", "1", kEscapedZeroValue});
       }},
      {"AddAsset document name",
       [](DvAppInfoDbV1& db) {
         return db.AddAsset({"U", "5", "1", kEscapedZeroName});
       }},
      // Refused before the stored asset is removed.
      {"ReplaceAsset state",
       [](DvAppInfoDbV1& db) {
         return db.ReplaceAsset({"U", "5", Z, "{}"});
       }},
      {"ReplaceAsset document",
       [](DvAppInfoDbV1& db) {
         return db.ReplaceAsset({"U", "5", "1", kEscapedZeroValue});
       }},
      {"GetAsset type", [](DvAppInfoDbV1& db) { return Get(db, Z, "U"); }},
      {"GetAsset id", [](DvAppInfoDbV1& db) { return Get(db, "5", Z); }},
      {"SetAssetState type", [](DvAppInfoDbV1& db) { return db.SetAssetState(Z, "U", "1"); }},
      {"SetAssetState id", [](DvAppInfoDbV1& db) { return db.SetAssetState("5", Z, "1"); }},
      {"SetAssetState state", [](DvAppInfoDbV1& db) { return db.SetAssetState("5", "U", Z); }},
      {"RemoveAsset type", [](DvAppInfoDbV1& db) { return db.RemoveAsset(Z, "U"); }},
      {"RemoveAsset id", [](DvAppInfoDbV1& db) { return db.RemoveAsset("5", Z); }},
  };
  // A call that got through would be answered with success.
  transport_.ReplyAlways(
      R"({"_ERROR":"SUCCESS","_DATA":[{"_KEY":"k","_DATA":{"id":"U","type":"5"}}]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.call(*db_));
    EXPECT_EQ(transport_.requests(), std::vector<std::string>{});
  }
}

TEST_F(HandleTest, TheZeroByteChecksLetOrdinaryTextsThrough) {
  transport_.ReplyAlways(kSuccessReply);
  EXPECT_TRUE(db_->CreateItem("c", "k", R"({"a":"x\\u0000y","b":[{"c":"\u00e9"}]})"));
  std::vector<StoreItem> items;
  EXPECT_TRUE(db_->QueryItems("c", "", R"({"a":{"b":["x"]},"c":""})", R"({"a":"1"})", items));
  EXPECT_TRUE(db_->AddAsset({"U", "5", "1", R"({"n":[[{"deep":"text"}]]})"}));
  EXPECT_EQ(transport_.requests().size(), 3u);
}

}  // namespace
}  // namespace dvk_test
