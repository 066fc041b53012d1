#include "asset/asset_ops.h"

#include <json/value.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "sdswire/compact_json.h"
#include "sdswire/compact_scan.h"
#include "sdswire/json_read.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace asset {

const char* const kAssetCollection = "_Asset";

namespace {

// The key of an asset: type&id, neither part escaped.
std::string AssetKey(std::string_view type, std::string_view id) {
  std::string key;
  key.reserve(type.size() + 1 + id.size());
  key.append(type).append(1, '&').append(id);
  return key;
}

// The type and the id of an asset as requests carry them; false when one is empty or holds
// a zero byte that is not at its end.
bool TakeTypeAndId(const std::string& type, const std::string& id, std::string_view& sent_type,
                   std::string_view& sent_id) {
  if (!store::TakeSentText(type, sent_type) || !store::TakeSentText(id, sent_id)) return false;
  return !sent_type.empty() && !sent_id.empty();
}

// What AddAsset stores for asset: under its key, its document with "id", "type" and
// "state" set to the record's texts, in compact form. False, with key and value untouched,
// when the record is refused: an empty id, type or document, a document that is not a JSON
// object, or a zero byte that would change what is sent (one before another byte in the
// id, type or state; one in a string or a member name of the parsed document).
bool BuildStoredAsset(const AssetInfo& asset, std::string& key, std::string& value) {
  std::string_view type, id, state;
  if (!TakeTypeAndId(asset.type, asset.id, type, id)) return false;
  if (!store::TakeSentText(asset.state, state) || asset.documentJson.empty()) return false;
  // A document written compact holds no zero byte and is set without being parsed.
  const std::string_view names[] = {"id", "state", "type"};
  const std::string_view texts[] = {id, state, type};
  if (sdswire::WriteWithStringMembers(asset.documentJson, names, texts, 3, value)) {
    key = AssetKey(type, id);
    return true;
  }
  Json::Value document;
  if (!sdswire::ParseJson(asset.documentJson, document) || !document.isObject()) return false;
  if (store::DocumentHoldsZeroByte(document)) return false;
  document["state"] = store::JsonString(state);
  document["type"] = store::JsonString(type);
  document["id"] = store::JsonString(id);
  key = AssetKey(type, id);
  value = sdswire::ToCompactJson(document);
  return true;
}

// The id, state and type of the asset stored as value, into asset: straight from a compact
// value whose three members are texts or absent, as the service sends them, else from the
// parsed value. False when value does not parse.
bool ReadAssetTexts(const std::string& value, AssetInfo& asset) {
  static const char* const kNames[] = {"id", "state", "type"};
  std::string texts[3];
  if (sdswire::ScanStringMembers(value, kNames, 3, texts)) {
    asset.id = std::move(texts[0]);
    asset.state = std::move(texts[1]);
    asset.type = std::move(texts[2]);
    return true;
  }
  Json::Value document;
  if (!sdswire::ParseJson(value, document)) return false;
  asset.id = sdswire::ReadText(sdswire::Member(document, "id"));
  asset.state = sdswire::ReadText(sdswire::Member(document, "state"));
  asset.type = sdswire::ReadText(sdswire::Member(document, "type"));
  return true;
}

}  // namespace

bool ListAssets(DvAppInfoDbV1& db, std::vector<AssetInfo>& assets, const std::string& typeFilter,
                const std::string& stateFilter) {
  std::string_view type, state;
  if (!store::TakeSentText(typeFilter, type) || !store::TakeSentText(stateFilter, state)) {
    return false;
  }
  Json::Value query(Json::objectValue);
  if (type.empty() && state.empty()) {
    query["type"] = "";  // never an empty object: the service is asked for the "type" member
  } else {
    if (!type.empty()) query["type"] = store::JsonString(type);
    if (!state.empty()) query["state"] = store::JsonString(state);
  }
  std::vector<StoreItem> items;
  if (!db.QueryItems(kAssetCollection, "", sdswire::ToCompactJson(query), "", items)) return false;
  AppendAssetsFromItems(std::move(items), assets);
  return true;
}

bool AddAsset(DvAppInfoDbV1& db, const AssetInfo& asset) {
  std::string key, value;
  if (!BuildStoredAsset(asset, key, value)) return false;
  return db.CreateItem(kAssetCollection, key, value);
}

bool ReplaceAsset(DvAppInfoDbV1& db, const AssetInfo& asset) {
  // A record that the add would refuse must not cost the stored asset.
  std::string unused_key, unused_value;
  if (!BuildStoredAsset(asset, unused_key, unused_value)) return false;
  db.RemoveAsset(asset.type, asset.id);  // nothing stored yet is no reason to stop
  return db.AddAsset(asset);
}

bool GetAsset(DvAppInfoDbV1& db, const std::string& type, const std::string& id, AssetInfo& asset) {
  std::string_view sent_type, sent_id;
  if (!TakeTypeAndId(type, id, sent_type, sent_id)) return false;
  std::vector<StoreItem> items;
  if (!db.QueryItems(kAssetCollection, AssetKey(sent_type, sent_id), "", "", items)) return false;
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
  std::string_view sent_type, sent_id, sent_state;
  if (!TakeTypeAndId(type, id, sent_type, sent_id)) return false;
  if (!store::TakeSentText(state, sent_state) || sent_state.empty()) return false;
  ItemUpdate update{kAssetCollection,
                    AssetKey(sent_type, sent_id),
                    {FieldUpdate{"state", "$SET", std::string(sent_state)}}};
  return db.UpdateItem({std::move(update)});
}

bool RemoveAsset(DvAppInfoDbV1& db, const std::string& type, const std::string& id) {
  std::string_view sent_type, sent_id;
  if (!TakeTypeAndId(type, id, sent_type, sent_id)) return false;
  return db.DeleteItem(kAssetCollection, AssetKey(sent_type, sent_id));
}

namespace {

// The record of the asset stored as value (a std::string, copied or moved from), appended
// to assets when value parses.
template <typename Value>
void AppendAsset(Value&& value, std::vector<AssetInfo>& assets) {
  AssetInfo asset;
  if (!ReadAssetTexts(value, asset)) return;
  asset.documentJson = std::forward<Value>(value);
  assets.push_back(std::move(asset));
}

// Room in assets for count more records at once, still growing by doubling when appended to
// in many small steps.
void MakeRoom(std::vector<AssetInfo>& assets, std::size_t count) {
  const std::size_t needed = assets.size() + count;
  if (needed > assets.capacity()) assets.reserve(std::max(needed, 2 * assets.capacity()));
}

}  // namespace

void AppendAssetsFromItems(const std::vector<StoreItem>& items, std::vector<AssetInfo>& assets) {
  MakeRoom(assets, items.size());
  for (const StoreItem& item : items) AppendAsset(item.value, assets);
}

void AppendAssetsFromItems(std::vector<StoreItem>&& items, std::vector<AssetInfo>& assets) {
  MakeRoom(assets, items.size());
  for (StoreItem& item : items) AppendAsset(std::move(item.value), assets);
}

}  // namespace asset
}  // namespace DRVL_SDS
