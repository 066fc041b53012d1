// The asset operations on "_Asset". They build no request: they call the generic
// operations, and each other, through db's table of virtual operations.
#ifndef DVKELVANESVCINT_ASSET_ASSET_OPS_H
#define DVKELVANESVCINT_ASSET_ASSET_OPS_H

#include <string>
#include <vector>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace asset {

// The collection that holds the assets.
extern const char* const kAssetCollection;

bool ListAssets(DvAppInfoDbV1& db, std::vector<AssetInfo>& assets, const std::string& typeFilter,
                const std::string& stateFilter);
bool AddAsset(DvAppInfoDbV1& db, const AssetInfo& asset);
bool ReplaceAsset(DvAppInfoDbV1& db, const AssetInfo& asset);
bool GetAsset(DvAppInfoDbV1& db, const std::string& type, const std::string& id, AssetInfo& asset);
bool SetAssetState(DvAppInfoDbV1& db, const std::string& type, const std::string& id,
                   const std::string& state);
bool RemoveAsset(DvAppInfoDbV1& db, const std::string& type, const std::string& id);

// Appends one AssetInfo per item whose value parses, in item order: id, state and type read
// from the document (in that order), documentJson the value text unchanged. The items'
// collection and key are not read. A non-text "id", "state" or "type" throws
// std::runtime_error, leaving the records appended before it.
void AppendAssetsFromItems(const std::vector<StoreItem>& items, std::vector<AssetInfo>& assets);
// The same, the documents' texts moved out of items instead of copied.
void AppendAssetsFromItems(std::vector<StoreItem>&& items, std::vector<AssetInfo>& assets);

}  // namespace asset
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_ASSET_ASSET_OPS_H
