// NOTE TO THE IMPLEMENTER (delete this line when you implement this file): before you change anything, read /work/briefs/common.md: it holds binding rules for this task (git worktree workflow, sources rule, tests rules).
#include "asset/asset_ops.h"

namespace DRVL_SDS {
namespace asset {

bool ListAssets(DvAppInfoDbV1&, std::vector<AssetInfo>&, const std::string&, const std::string&) {
  return false;
}
bool AddAsset(DvAppInfoDbV1&, const AssetInfo&) { return false; }
bool ReplaceAsset(DvAppInfoDbV1&, const AssetInfo&) { return false; }
bool GetAsset(DvAppInfoDbV1&, const std::string&, const std::string&, AssetInfo&) {
  return false;
}
bool SetAssetState(DvAppInfoDbV1&, const std::string&, const std::string&, const std::string&) {
  return false;
}
bool RemoveAsset(DvAppInfoDbV1&, const std::string&, const std::string&) { return false; }
void AppendAssetsFromItems(const std::vector<StoreItem>&, std::vector<AssetInfo>&) {}

}  // namespace asset
}  // namespace DRVL_SDS
