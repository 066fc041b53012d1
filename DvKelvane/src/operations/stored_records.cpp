/*
 * Turns the JSON text of stored items into asset, product and update records. Each reader parses
 * the item's value, takes its members out through StoredText or a check of its own, and returns
 * false for an item to be skipped. ReadUpdate builds on ReadAsset and filters by type and state
 * before it fills its record.
 */
#include "operations/stored_records.h"

#include <stdexcept>

#include "json_text.h"

namespace dvkelvane {
namespace operations {
namespace {

// States whose assets no update listing shows.
const char* const kUnlistedStates[] = {"14", "-1"};

// Needs exactly three "&": "A&B&C&" passes with an empty fourth part, "A&B&C" does not. A fourth
// "&" ends the loop before parts could be indexed past its end; product is written only on
// success.
bool SplitUpi(const std::string& text, DRVL_SDS::ProductInfo& product) {
  std::string parts[4];
  std::size_t part = 0;
  for (char c : text) {
    if (c != '&') {
      parts[part] += c;
    } else if (++part == 4) {
      return false;
    }
  }
  if (part != 3) return false;
  product = {parts[0], parts[1], parts[2], parts[3]};
  return true;
}

}  // namespace

std::string StoredText(const Json::Value& document, const char* name) {
  // A document that is itself an array or a number gives an empty text, where a lookup by name
  // would raise.
  if (!document.isObject()) return "";
  const Json::Value& member = document[name];
  if (member.isNull()) return "";
  if (!member.isString()) throw std::runtime_error("Type is not convertible to string");
  return member.asString();
}

bool ReadAsset(const DRVL_SDS::StoreItem& item, DRVL_SDS::AssetInfo& asset) {
  Json::Value document;
  if (!ParseDocument(item.value, document)) return false;
  asset.id = StoredText(document, "id");
  asset.state = StoredText(document, "state");
  asset.type = StoredText(document, "type");
  asset.documentJson = item.value;
  return true;
}

bool ReadProduct(const DRVL_SDS::StoreItem& item, DRVL_SDS::ProductInfo& product) {
  Json::Value data;
  if (!ParseDocument(item.value, data) || !data.isObject()) return false;
  const Json::Value& values = data["_UPIValue"];
  // The projection delivers the member as an array of its values.
  const Json::Value& upi = values.isArray() ? values[0] : values;
  // Covers a missing member, a null and an empty array, whose element 0 reads as null.
  if (upi.isNull()) return false;
  if (!upi.isString()) throw std::runtime_error("Type is not convertible to string");
  return SplitUpi(upi.asString(), product);
}

bool ReadUpdate(const DRVL_SDS::StoreItem& item, int include_flags, UpdateRecord& update) {
  DRVL_SDS::AssetInfo asset;
  if (!ReadAsset(item, asset)) return false;
  if (asset.type == "5" && (include_flags & kIncludeType5) == 0) return false;
  if (asset.type == "7" && (include_flags & kIncludeType7) == 0) return false;
  for (const char* state : kUnlistedStates) {
    if (asset.state == state) return false;
  }
  Json::Value document;
  // The result needs no check, as ReadAsset has already parsed the same text.
  ParseDocument(item.value, document);
  update.key = item.key;
  update.id = asset.id;
  update.name = StoredText(document, "name");
  update.display_name = StoredText(document, "displayName");
  update.severity = StoredText(document, "severity");
  update.type = asset.type;
  update.state = asset.state;
  update.release_date = StoredText(document, "releaseDate");
  update.short_desc = StoredText(document, "shortDesc");
  update.rel_notes_url = StoredText(document, "relNotesUrl");
  const Json::Value& files = document["files"];
  // Only the first file is described; without one, the file members keep what the caller passed
  // in.
  if (files.isArray() && !files.empty()) {
    update.file_name = StoredText(files[0], "name");
    update.file_type = StoredText(files[0], "type");
    update.file_url = StoredText(files[0], "url");
    update.file_size = StoredText(files[0], "size");
  }
  // An update without an id is refused only here, when the record has already been filled.
  return !update.id.empty();
}

std::string UpiText(const DRVL_SDS::ProductInfo& product) {
  return product.upiPart1 + "&" + product.upiPart2 + "&" + product.upiPart3 + "&" +
         product.upiPart4;
}

}  // namespace operations
}  // namespace dvkelvane
