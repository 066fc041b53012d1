/*
 * Copies an asset's texts into a new JSON object, passing only the document through
 * DocumentOrText.
 */
#include "record_json.h"

#include "json_text.h"

namespace dvkelvane {

Json::Value AssetJson(const DRVL_SDS::AssetInfo& asset) {
  Json::Value value(Json::objectValue);
  value["type"] = asset.type;
  value["id"] = asset.id;
  value["state"] = asset.state;
  value["document"] = DocumentOrText(asset.documentJson);
  return value;
}

}  // namespace dvkelvane
