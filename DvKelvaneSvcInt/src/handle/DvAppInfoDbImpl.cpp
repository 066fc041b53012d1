/*
 * Forwards each operation of the storage interface to a free function in the module that does the
 * work, and hands back that function's answer, except for the log path, where the answer is fixed
 * here. Version and item operations go to store without the object. Product, asset and update
 * operations also pass *this, so that their functions can come back in through the virtual item
 * operations. Arguments are neither checked nor converted on the way, and no state is kept between
 * calls, so this class itself asks for no order of calls.
 */
#include "handle/DvAppInfoDbImpl.h"

#include "asset/asset_ops.h"
#include "link/launcher.h"
#include "link/wire_log.h"
#include "prodinfo/prodinfo_ops.h"
#include "store/store_ops.h"
#include "updates/update_details.h"

namespace DRVL_SDS {

// The extern declaration in the header gives this const external linkage; without it the name
// would be private to this file and exports.cpp would not link.
const char* const kInterfaceName = "DvAppInfoDbV1";

bool DvAppInfoDbImpl::GetVersion(std::string& clientVersion, std::string& serviceVersion,
                                 std::string& sdsGuid) {
  return store::GetVersion(clientVersion, serviceVersion, sdsGuid);
}

bool DvAppInfoDbImpl::SetLogFile(const std::string& path) {
  link::SetLogFilePath(path);
  // True for every path, so the answer does not tell a caller whether the log can be written.
  return true;
}

bool DvAppInfoDbImpl::FindItem(const std::string& collection, const std::string& key) {
  return store::FindItem(collection, key);
}

bool DvAppInfoDbImpl::CreateItem(const std::string& collection, const std::string& key,
                                 const std::string& valueJson) {
  return store::CreateItem(collection, key, valueJson);
}

bool DvAppInfoDbImpl::DeleteItem(const std::string& collection, const std::string& key) {
  return store::DeleteItem(collection, key);
}

bool DvAppInfoDbImpl::QueryItems(const std::string& collection, const std::string& key,
                                 const std::string& queryJson, const std::string& projectionJson,
                                 std::vector<StoreItem>& items) {
  return store::QueryItems(collection, key, queryJson, projectionJson, items);
}

bool DvAppInfoDbImpl::UpdateItem(std::vector<ItemUpdate> updates) {
  // The vector came in by value, so whatever store::UpdateItem does to it stays in this call's
  // copy and the caller's updates are unchanged.
  return store::UpdateItem(updates);
}

bool DvAppInfoDbImpl::ListProductInfo(std::vector<ProductInfo>& infos) {
  return prodinfo::ListProductInfo(*this, infos);
}

bool DvAppInfoDbImpl::AddProductInfo(const ProductInfo& info) {
  return prodinfo::AddProductInfo(*this, info);
}

bool DvAppInfoDbImpl::RemoveProductInfo(const ProductInfo& info) {
  return prodinfo::RemoveProductInfo(*this, info);
}

bool DvAppInfoDbImpl::ListAssets(std::vector<AssetInfo>& assets, const std::string& typeFilter,
                                 const std::string& stateFilter) {
  return asset::ListAssets(*this, assets, typeFilter, stateFilter);
}

bool DvAppInfoDbImpl::AddAsset(const AssetInfo& a) { return asset::AddAsset(*this, a); }

bool DvAppInfoDbImpl::ReplaceAsset(const AssetInfo& a) { return asset::ReplaceAsset(*this, a); }

bool DvAppInfoDbImpl::GetAsset(const std::string& type, const std::string& id, AssetInfo& a) {
  return asset::GetAsset(*this, type, id, a);
}

bool DvAppInfoDbImpl::SetAssetState(const std::string& type, const std::string& id,
                                    const std::string& state) {
  return asset::SetAssetState(*this, type, id, state);
}

bool DvAppInfoDbImpl::RemoveAsset(const std::string& type, const std::string& id) {
  return asset::RemoveAsset(*this, type, id);
}

bool DvAppInfoDbImpl::GetUpdateDetails(const DvWChar* upiPart1, const DvWChar* upiPart2,
                                       const DvWChar* upiPart3, const DvWChar* upiPart4,
                                       int includeFlags, std::vector<UpdateDetail>& details) {
  // The four texts go on as raw pointers, null included, and no copy is made here.
  return updates::GetUpdateDetails(*this, upiPart1, upiPart2, upiPart3, upiPart4, includeFlags,
                                   details);
}

bool DvAppInfoDbImpl::LaunchManager(const DvWChar* parameters) {
  // As in the other forwarders of the same name, the namespace is needed: a plain
  // LaunchManager(parameters) would name this member and call itself without end.
  return link::LaunchManager(parameters);
}

}  // namespace DRVL_SDS
