#include "asset/asset_ops.h"

#include <json/value.h>

#include <utility>

#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace asset {

const char* const kAssetCollection = "_Asset";

namespace {

// The key of an asset: type&id, neither part escaped.
std::string AssetKey(const std::string& type, const std::string& id) {
  std::string key;
  key.reserve(type.size() + 1 + id.size());
  key.append(type).append(1, '&').append(id);
  return key;
}

// The value that AddAsset stores for asset: its document with "id", "type" and "state" set
// to the record's texts, in compact form. False, with value untouched, when the record is
// refused: an empty id, type or document, a document that is not a JSON object, or a zero
// byte that the compact form would cut the value at.
bool BuildStoredValue(const AssetInfo& asset, std::string& value) {
  if (asset.id.empty() || asset.type.empty() || asset.documentJson.empty()) return false;
  if (store::AnyHoldsZeroByte({&asset.id, &asset.type, &asset.state, &asset.documentJson})) {
    return false;
  }
  Json::Value document;
  if (!sdswire::ParseJson(asset.documentJson, document) || !document.isObject()) return false;
  if (store::DocumentHoldsZeroByte(document)) return false;
  document["state"] = asset.state;
  document["type"] = asset.type;
  document["id"] = asset.id;
  value = sdswire::ToCompactJson(document);
  return true;
}

}  // namespace

bool ListAssets(DvAppInfoDbV1& db, std::vector<AssetInfo>& assets, const std::string& typeFilter,
                const std::string& stateFilter) {
  if (store::AnyHoldsZeroByte({&typeFilter, &stateFilter})) return false;
  Json::Value query(Json::objectValue);
  if (typeFilter.empty() && stateFilter.empty()) {
    query["type"] = "";  // never an empty object: the service is asked for the "type" member
  } else {
    if (!typeFilter.empty()) query["type"] = typeFilter;
    if (!stateFilter.empty()) query["state"] = stateFilter;
  }
  std::vector<StoreItem> items;
  if (!db.QueryItems(kAssetCollection, "", sdswire::ToCompactJson(query), "", items)) return false;
  AppendAssetsFromItems(items, assets);
  return true;
}

bool AddAsset(DvAppInfoDbV1& db, const AssetInfo& asset) {
  std::string value;
  if (!BuildStoredValue(asset, value)) return false;
  return db.CreateItem(kAssetCollection, AssetKey(asset.type, asset.id), value);
}

bool ReplaceAsset(DvAppInfoDbV1& db, const AssetInfo& asset) {
  // A record that the add would refuse must not cost the stored asset.
  std::string unused;
  if (!BuildStoredValue(asset, unused)) return false;
  db.RemoveAsset(asset.type, asset.id);  // nothing stored yet is no reason to stop
  return db.AddAsset(asset);
}

bool GetAsset(DvAppInfoDbV1& db, const std::string& type, const std::string& id, AssetInfo& asset) {
  if (type.empty() || id.empty()) return false;
  std::vector<StoreItem> items;
  if (!db.QueryItems(kAssetCollection, AssetKey(type, id), "", "", items)) return false;
  if (items.empty()) return false;
  Json::Value document;
  if (!sdswire::ParseJson(items.front().value, document)) return false;
  // Field by field, so that a member that cannot be read as text leaves the ones before set.
  asset.id = sdswire::ReadText(sdswire::Member(document, "id"));
  asset.state = sdswire::ReadText(sdswire::Member(document, "state"));
  asset.type = sdswire::ReadText(sdswire::Member(document, "type"));
  asset.documentJson = std::move(items.front().value);
  return true;
}

bool SetAssetState(DvAppInfoDbV1& db, const std::string& type, const std::string& id,
                   const std::string& state) {
  if (type.empty() || id.empty() || state.empty()) return false;
  ItemUpdate update{kAssetCollection, AssetKey(type, id), {FieldUpdate{"state", "$SET", state}}};
  return db.UpdateItem({std::move(update)});
}

bool RemoveAsset(DvAppInfoDbV1& db, const std::string& type, const std::string& id) {
  if (type.empty() || id.empty()) return false;
  return db.DeleteItem(kAssetCollection, AssetKey(type, id));
}

void AppendAssetsFromItems(const std::vector<StoreItem>& items, std::vector<AssetInfo>& assets) {
  for (const StoreItem& item : items) {
    Json::Value document;
    if (!sdswire::ParseJson(item.value, document)) continue;
    AssetInfo asset;
    asset.id = sdswire::ReadText(sdswire::Member(document, "id"));
    asset.state = sdswire::ReadText(sdswire::Member(document, "state"));
    asset.type = sdswire::ReadText(sdswire::Member(document, "type"));
    asset.documentJson = item.value;
    assets.push_back(std::move(asset));
  }
}

}  // namespace asset
}  // namespace DRVL_SDS
