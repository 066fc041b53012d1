// Zero bytes in the caller's texts. The compact form ends a string at its first zero byte:
// a text whose zero bytes all stand at its end is sent cut there, and one with a zero byte
// before another byte is refused, since "a\0b" would reach the service as "a" and name
// another item. Parsed texts travel as their parsed values: only a zero byte in one of
// their strings or member names is refused. Refused means false, nothing sent,
// out-parameters untouched.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dvk_test/temp_dir.h"
#include "handle_fixture.h"
#include "record_matchers.h"

namespace dvk_test {
namespace {

using DRVL_SDS::AssetInfo;
using DRVL_SDS::DvAppInfoDbV1;
using DRVL_SDS::DvWString;
using DRVL_SDS::FieldUpdate;
using DRVL_SDS::ItemUpdate;
using DRVL_SDS::ProductInfo;
using DRVL_SDS::StoreItem;

const std::string Z("a\0b", 3);  // a text holding a zero byte before another byte
const std::string kZero(1, '\0');
// Texts that hold a zero byte where a parse puts it into a string or a member name.
const std::string kRawZeroValue = "{\"a\":\"x" + kZero + "y\"}";
const std::string kRawZeroName = "{\"a" + kZero + "\":\"\"}";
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

TEST_F(HandleTest, AZeroByteThatWouldChangeWhatIsSentIsRefusedBeforeAnythingIsSent) {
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
      {"QueryItems query value raw",
       [](DvAppInfoDbV1& db) { return Query(db, "c", "", kRawZeroValue, ""); }},
      // Not JSON: the reader takes the zero byte for the end of the text.
      {"QueryItems query between members",
       [](DvAppInfoDbV1& db) {
         return Query(db, "c", "", "{\"a\":\"1\"," + kZero + "\"b\":\"2\"}", "");
       }},
      {"QueryItems query value",
       [](DvAppInfoDbV1& db) { return Query(db, "c", "", kEscapedZeroValue, ""); }},
      {"QueryItems query name",
       [](DvAppInfoDbV1& db) { return Query(db, "c", "", kEscapedZeroName, ""); }},
      {"QueryItems projection name raw",
       [](DvAppInfoDbV1& db) { return Query(db, "c", "k", "", kRawZeroName); }},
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
      {"AddAsset document value raw",
       [](DvAppInfoDbV1& db) {
         return db.AddAsset({"U", "5", "1", kRawZeroValue});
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
      // A text of zero bytes alone is sent as the empty text, and refused where that is.
      {"FindItem key of zeros", [](DvAppInfoDbV1& db) { return db.FindItem("c", kZero + kZero); }},
      {"QueryItems key of zeros without a query",
       [](DvAppInfoDbV1& db) { return Query(db, "c", kZero, "", ""); }},
      {"CreateItem value of zeros",
       [](DvAppInfoDbV1& db) { return db.CreateItem("c", "k", kZero); }},
      {"UpdateItem value of $set of zeros",
       [](DvAppInfoDbV1& db) {
         return Update(db, {"c", "k", {{"p", "$set", kZero}}});
       }},
      {"AddAsset id of zeros",
       [](DvAppInfoDbV1& db) {
         return db.AddAsset({kZero, "5", "1", "{}"});
       }},
      {"SetAssetState state of zeros",
       [](DvAppInfoDbV1& db) { return db.SetAssetState("5", "U", kZero); }},
      {"AddProductInfo part 4 of zeros",
       [](DvAppInfoDbV1& db) {
         return db.AddProductInfo({"A", "B", "C", kZero});
       }},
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

// A request of the members before "_PROTOCOL" and those after it.
std::string Request(const std::string& before, const std::string& after = "") {
  return "{" + before + ",\"_PROTOCOL\":\"SDS-V1\"" + after + "}";
}

DvWString Wide(const char* ascii) {
  DvWString wide;
  for (; *ascii != '\0'; ++ascii) wide += static_cast<DRVL_SDS::DvWChar>(*ascii);
  return wide;
}

// The request lines of a wire log.
std::vector<std::string> SentLines(const std::string& log) {
  std::vector<std::string> sent;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("SDK S:", 0) == 0) sent.push_back(line.substr(6));
  }
  return sent;
}

TEST_F(HandleTest, ZeroBytesThatChangeNothingAreNotSentAndTheRestTravelsAsGiven) {
  const std::string Z0 = kZero + kZero;  // trailing zeros, as a fixed buffer leaves them
  struct Case {
    const char* name;
    std::function<bool(DvAppInfoDbV1&)> call;
    std::vector<std::string> sent;  // the wire log's request lines
  };
  const Case cases[] = {
      {"FindItem key",
       [&](DvAppInfoDbV1& db) { return db.FindItem("c", "k" + Z0); },
       {Request(R"("_COLLECTION":"c","_COMMAND":"FIND","_KEY":"k")")}},
      {"DeleteItem collection",
       [&](DvAppInfoDbV1& db) { return db.DeleteItem("c" + kZero, "k"); },
       {Request(R"("_COLLECTION":"c","_COMMAND":"DELETE","_KEY":"k")")}},
      // The value travels as its text, so it is cut like any other.
      {"CreateItem value",
       [&](DvAppInfoDbV1& db) { return db.CreateItem("c", "k" + kZero, "{\"a\":1}" + Z0); },
       {Request(R"("_COLLECTION":"c","_COMMAND":"CREATE","_KEY":"k")",
                R"(,"_VALUE":"{\"a\":1}")")}},
      {"QueryItems key",
       [&](DvAppInfoDbV1& db) {
         std::vector<StoreItem> items;
         return db.QueryItems("c", "k" + kZero, "", "", items);
       },
       {Request(R"("_COLLECTION":"c","_COMMAND":"FIND","_KEY":"k")")}},
      // The reader stops after the value; what follows it is never looked at.
      {"QueryItems query followed by a zero byte and more",
       [&](DvAppInfoDbV1& db) {
         std::vector<StoreItem> items;
         return db.QueryItems("c", "", "{\"a\":\"1\"}" + kZero + "x", "", items);
       },
       {Request(R"("_COLLECTION":"c","_COMMAND":"FIND","_KEY":"")", R"(,"_QUERY":{"a":"1"})")}},
      {"QueryItems projection with a zero byte in comments",
       [&](DvAppInfoDbV1& db) {
         std::vector<StoreItem> items;
         return db.QueryItems("c", "k", "", "{\"a\":/*" + kZero + "*/\"1\"} //" + kZero + "x",
                              items);
       },
       {R"({"_COLLECTION":"c","_COMMAND":"FIND","_KEY":"k","_PROJECTION":{"a":"1"},)"
        R"("_PROTOCOL":"SDS-V1"})"}},
      {"UpdateItem every text",
       [&](DvAppInfoDbV1& db) {
         return db.UpdateItem({{"c" + kZero, "k" + Z0, {{"p" + kZero, "$set" + kZero, "v" + Z0}}}});
       },
       {R"({"_COMMAND":"UPDATE","_PROTOCOL":"SDS-V1","_UPDATE":[{"_COLLECTION":"c","_KEY":"k",)"
        R"("_UPDATE":[{"_JSONPATH":"p","_NEWVALUE":"v","_OPERATOR":"$set"}]}]})"}},
      // The stored document is the library's compact form of the parsed text.
      {"AddAsset",
       [&](DvAppInfoDbV1& db) {
         return db.AddAsset(
             {"U" + kZero, "5" + Z0, "1" + kZero, "{\"n\":/*" + kZero + "*/1}" + kZero + "x"});
       },
       {Request(R"("_COLLECTION":"_Asset","_COMMAND":"CREATE","_KEY":"5&U")",
                R"(,"_VALUE":"{\"id\":\"U\",\"n\":1,\"state\":\"1\",\"type\":\"5\"}")")}},
      {"ListAssets filters",
       [&](DvAppInfoDbV1& db) {
         std::vector<AssetInfo> assets;
         return db.ListAssets(assets, "5" + kZero, "1" + Z0);
       },
       {Request(R"("_COLLECTION":"_Asset","_COMMAND":"FIND","_KEY":"")",
                R"(,"_QUERY":{"state":"1","type":"5"})")}},
      {"GetAsset",
       [&](DvAppInfoDbV1& db) {
         AssetInfo asset;
         return db.GetAsset("5", "U" + kZero, asset);
       },
       {Request(R"("_COLLECTION":"_Asset","_COMMAND":"FIND","_KEY":"5&U")")}},
      {"SetAssetState",
       [&](DvAppInfoDbV1& db) { return db.SetAssetState("5" + kZero, "U", "2" + Z0); },
       {R"({"_COMMAND":"UPDATE","_PROTOCOL":"SDS-V1","_UPDATE":[{"_COLLECTION":"_Asset",)"
        R"("_KEY":"5&U","_UPDATE":[{"_JSONPATH":"state","_NEWVALUE":"2","_OPERATOR":"$SET"}]}]})"}},
      {"RemoveAsset",
       [&](DvAppInfoDbV1& db) { return db.RemoveAsset("5" + Z0, "U"); },
       {Request(R"("_COLLECTION":"_Asset","_COMMAND":"DELETE","_KEY":"5&U")")}},
      {"AddProductInfo",
       [&](DvAppInfoDbV1& db) {
         return db.AddProductInfo({"A" + kZero, "B", "C", "D" + Z0});
       },
       {Request(R"("_COLLECTION":"_ProdInfo","_COMMAND":"CREATE","_KEY":"A&B&C")",
                R"(,"_VALUE":"{\"_UPIValue\":\"A&B&C&D\"}")")}},
      // The fourth part is not read, so nothing it holds is refused.
      {"RemoveProductInfo",
       [&](DvAppInfoDbV1& db) {
         return db.RemoveProductInfo({"A", "B", "C" + kZero, Z});
       },
       {Request(R"("_COLLECTION":"_ProdInfo","_COMMAND":"DELETE","_KEY":"A&B&C")"),
        Request(R"("_COLLECTION":"_Asset","_COMMAND":"FIND","_KEY":"")",
                R"(,"_QUERY":{"type":"5"})")}},
      // A read that asks for the assets naming this very UPI text, "&" and all.
      {"GetUpdateDetails with \"&\" in parts",
       [&](DvAppInfoDbV1& db) {
         const DvWString tools = Wide("Tools & More"), b = Wide("B"), c = Wide("C"), d = Wide("D");
         std::vector<DRVL_SDS::UpdateDetail> details;
         return db.GetUpdateDetails(tools.c_str(), b.c_str(), c.c_str(), d.c_str(), 0, details);
       },
       {Request(R"("_COLLECTION":"_Asset","_COMMAND":"FIND","_KEY":"")",
                R"(,"_QUERY":{"upi":"Tools & More&B&C&D"})")}},
  };
  transport_.ReplyAlways(
      R"({"_ERROR":"SUCCESS","_DATA":[{"_KEY":"k","_DATA":{"id":"U","type":"5"}}]})");
  TempDir dir;
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = dir.File("case-" + std::to_string(++count) + ".log");
    db_->SetLogFile(log);
    EXPECT_TRUE(c.call(*db_));
    EXPECT_EQ(SentLines(ReadFile(log)), c.sent);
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
