// The typed operations reach the generic ones, and each other, through the object's table
// of virtual operations: an object that overrides an entry sees every call made to it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "handle/DvAppInfoDbImpl.h"
#include "scripted_transport.h"

namespace dvk_test {
namespace {

using DRVL_SDS::AssetInfo;
using DRVL_SDS::DvAppInfoDbImpl;
using DRVL_SDS::DvWChar;
using DRVL_SDS::ItemUpdate;
using DRVL_SDS::ProductInfo;
using DRVL_SDS::StoreItem;
using DRVL_SDS::UpdateDetail;

// Records the name of every overridden entry called, then does what the library does.
class RecordingDb : public DvAppInfoDbImpl {
 public:
  // Names stand in call order. Each override adds its name before it delegates, so a caller comes
  // before the entries it calls in turn.
  std::vector<std::string> calls;

  bool CreateItem(const std::string& c, const std::string& k, const std::string& v) override {
    calls.push_back("CreateItem");
    // The qualified name skips virtual dispatch. A plain CreateItem here would call this override
    // again without end; the same holds for the other overrides.
    return DvAppInfoDbImpl::CreateItem(c, k, v);
  }
  bool DeleteItem(const std::string& c, const std::string& k) override {
    calls.push_back("DeleteItem");
    return DvAppInfoDbImpl::DeleteItem(c, k);
  }
  bool QueryItems(const std::string& c, const std::string& k, const std::string& q,
                  const std::string& p, std::vector<StoreItem>& items) override {
    calls.push_back("QueryItems");
    return DvAppInfoDbImpl::QueryItems(c, k, q, p, items);
  }
  bool UpdateItem(std::vector<ItemUpdate> updates) override {
    calls.push_back("UpdateItem");
    // The list arrives by value, so this override owns it and can move it on without a copy.
    return DvAppInfoDbImpl::UpdateItem(std::move(updates));
  }
  bool ListAssets(std::vector<AssetInfo>& a, const std::string& t, const std::string& s) override {
    calls.push_back("ListAssets");
    return DvAppInfoDbImpl::ListAssets(a, t, s);
  }
  bool AddAsset(const AssetInfo& a) override {
    calls.push_back("AddAsset");
    return DvAppInfoDbImpl::AddAsset(a);
  }
  bool RemoveAsset(const std::string& t, const std::string& i) override {
    calls.push_back("RemoveAsset");
    return DvAppInfoDbImpl::RemoveAsset(t, i);
  }
};

TEST(TypedLayering, TypedOperationsCallThroughTheTable) {
  // One reply serves every case: its SUCCESS satisfies the writes, and its single item gives the
  // listing operations one asset to read.
  const std::string kOneAsset =
      R"({"_ERROR":"SUCCESS","_DATA":[{"_DATA":{"type":"5","upi":"A&B&C&D","updateId":"U"}}]})";
  const DvWChar kPart[] = {'A', 0};
  struct Case {
    const char* name;
    std::function<void(RecordingDb&)> call;
    std::vector<std::string> calls;
  } cases[] = {
      {"ListAssets",
       [](RecordingDb& db) {
         // The qualified call enters the library's method directly, so the list holds only what
         // that method calls. A plain db.ListAssets would put "ListAssets" in front of
         // "QueryItems". AddAsset and RemoveAsset are overridden too and are called the same way.
         std::vector<AssetInfo> a;
         db.DvAppInfoDbImpl::ListAssets(a, "", "");
       },
       {"QueryItems"}},
      {"AddAsset",
       [](RecordingDb& db) {
         db.DvAppInfoDbImpl::AddAsset({"i", "t", "", "{}"});
       },
       {"CreateItem"}},
      {"ReplaceAsset",
       [](RecordingDb& db) {
         // ReplaceAsset has no override here, so a plain call records nothing for itself. The
         // expected order shows the old asset removed before the new one is added, each step
         // followed by the generic operation beneath it.
         db.ReplaceAsset({"i", "t", "", "{}"});
       },
       {"RemoveAsset", "DeleteItem", "AddAsset", "CreateItem"}},
      {"GetAsset",
       [](RecordingDb& db) {
         AssetInfo a;
         // A single asset is fetched straight through QueryItems; an added "ListAssets" would fail
         // the case.
         db.GetAsset("t", "i", a);
       },
       {"QueryItems"}},
      {"SetAssetState", [](RecordingDb& db) { db.SetAssetState("t", "i", "s"); }, {"UpdateItem"}},
      {"RemoveAsset",
       [](RecordingDb& db) { db.DvAppInfoDbImpl::RemoveAsset("t", "i"); },
       {"DeleteItem"}},
      {"ListProductInfo",
       [](RecordingDb& db) {
         std::vector<ProductInfo> p;
         db.ListProductInfo(p);
       },
       {"QueryItems"}},
      {"AddProductInfo",
       [](RecordingDb& db) {
         db.AddProductInfo({"A", "B", "C", "D"});
       },
       {"CreateItem"}},
      {"RemoveProductInfo",
       [](RecordingDb& db) {
         // The product record goes first, through DeleteItem. Then ListAssets, by way of
         // QueryItems, yields the one asset of the reply, and RemoveAsset deletes it through a
         // second DeleteItem.
         db.RemoveProductInfo({"A", "B", "C", ""});
       },
       {"DeleteItem", "ListAssets", "QueryItems", "RemoveAsset", "DeleteItem"}},
      {"GetUpdateDetails",
       [&](RecordingDb& db) {
         std::vector<UpdateDetail> d;
         // The same zero-terminated text serves as all four product parts, since only the calls
         // made matter here.
         db.GetUpdateDetails(kPart, kPart, kPart, kPart, 3, d);
       },
       {"QueryItems"}},
  };
  for (const Case& c : cases) {
    // A fresh transport and recorder for each case keep the calls of one case out of the next. The
    // transport is declared first, so it is destroyed after the handle.
    ScriptedTransport transport;
    transport.ReplyAlways(kOneAsset);
    RecordingDb db;
    c.call(db);
    // The whole sequence is compared, so a missing, extra or reordered call fails. What the
    // operations return is not checked.
    EXPECT_EQ(db.calls, c.calls) << c.name;
  }
}

}  // namespace
}  // namespace dvk_test
