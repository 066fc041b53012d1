// Against the service installed with "--max-reply-bytes 4194304" (the second run of
// scripts/test-windows-e2e.sh, which alone runs these tests): a reply past the 1 MiB
// default arrives whole through the DLL, which reads until the reply is complete.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "dvk_test/temp_dir.h"
#include "e2e_support.h"

namespace dvk_e2e {
namespace {

constexpr char kType[] = "e2e-large";
const char* const kIds[] = {"big1", "big2", "big3"};

// The text of the last "SDK R:" line of the wire log at path.
std::string LastLoggedReply(const std::string& path) {
  const std::string log = dvk_test::ReadFile(path);
  const std::size_t start = log.rfind("\nSDK R:");
  if (start == std::string::npos) return "";
  return log.substr(start + 7, log.size() - start - 8);  // without the line feed
}

TEST(LargeReplyE2E, AReplyOfOneAndAHalfMegabytesArrivesWhole) {
  Handle db = NewHandle();
  const std::string blob(500 * 1000, 'b');
  for (const char* id : kIds) {
    db->RemoveAsset(kType, id);
    ASSERT_TRUE(db->AddAsset({id, kType, "1", "{\"blob\":\"" + blob + "\"}"})) << id;
  }
  dvk_test::TempDir folder;
  const std::string log = folder.File("wire.log");
  ASSERT_TRUE(db->SetLogFile(log));
  std::vector<DRVL_SDS::AssetInfo> assets;
  const bool listed = db->ListAssets(assets, kType, "");
  db->SetLogFile("");
  ASSERT_TRUE(listed) << LastLoggedReply(log).substr(0, 200);
  EXPECT_GT(LastLoggedReply(log).size(), 1500u * 1000);
  ASSERT_EQ(assets.size(), 3u);
  for (const DRVL_SDS::AssetInfo& asset : assets) {
    Json::Value document;
    ASSERT_TRUE(Json::Reader().parse(asset.documentJson, document)) << asset.id;
    EXPECT_EQ(document["blob"].asString().size(), blob.size()) << asset.id;
  }
  for (const char* id : kIds) EXPECT_TRUE(db->RemoveAsset(kType, id));
}

}  // namespace
}  // namespace dvk_e2e
