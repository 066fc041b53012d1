#include "prodinfo/prodinfo_ops.h"

#include <json/value.h>

#include <string>
#include <string_view>

#include "sdswire/json_read.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace prodinfo {
namespace {

const char* const kProdInfoCollection = "_ProdInfo";
// The listing's query and projection: every item's "_UPIValue".
const char* const kListQuery = R"({"_UPIValue":""})";
const char* const kListProjection = R"({"_UPIValue":"1"})";
// The type of the assets that belong to a record and go with it.
const char* const kOwnedAssetType = "5";

// The parts of a record as requests carry them (see store/zero_byte.h).
struct SentParts {
  std::string_view part[4];
};

// Takes the first count parts of info as requests carry them; false when one holds a zero
// byte that is not at its end.
bool TakeSentParts(const ProductInfo& info, int count, SentParts& sent) {
  const std::string* const parts[4] = {&info.upiPart1, &info.upiPart2, &info.upiPart3,
                                       &info.upiPart4};
  for (int i = 0; i < count; ++i) {
    if (!store::TakeSentText(*parts[i], sent.part[i])) return false;
  }
  return true;
}

// The key of a record: its first three parts joined by "&", none escaped.
std::string ProductKey(const SentParts& sent) {
  std::string key;
  key.append(sent.part[0]).append(1, '&').append(sent.part[1]).append(1, '&').append(sent.part[2]);
  return key;
}

// A part that holds "&" could only name another record: the parts A&B, C, D give the key of
// A, B&C, D, and the listing cannot split the UPI text back. Refused where records are
// stored and removed.
bool HoldsSeparator(std::string_view part) { return part.find('&') != std::string_view::npos; }

// A part goes into the stored value text unescaped, so it may hold neither a double quote
// nor a backslash; an empty part is refused too.
bool IsStorablePart(std::string_view part) {
  return !part.empty() && !HoldsSeparator(part) &&
         part.find_first_of("\"\\") == std::string_view::npos;
}

bool IsKeyPart(std::string_view part) { return !part.empty() && !HoldsSeparator(part); }

// Splits a UPI text at its "&"s: true, with the four parts set, when it holds exactly three.
bool SplitUpiText(const std::string& text, ProductInfo& info) {
  const std::string::size_type first = text.find('&');
  if (first == std::string::npos) return false;
  const std::string::size_type second = text.find('&', first + 1);
  if (second == std::string::npos) return false;
  const std::string::size_type third = text.find('&', second + 1);
  if (third == std::string::npos || text.find('&', third + 1) != std::string::npos) return false;
  info.upiPart1 = text.substr(0, first);
  info.upiPart2 = text.substr(first + 1, second - first - 1);
  info.upiPart3 = text.substr(second + 1, third - second - 1);
  info.upiPart4 = text.substr(third + 1);
  return true;
}

// The UPI text of an item as the listing delivers it: the first element of its
// "_UPIValue" array, or null when there is none.
const Json::Value& FirstUpiValue(const Json::Value& data) {
  static const Json::Value kNone;
  const Json::Value& values = sdswire::Member(data, "_UPIValue");
  if (!values.isArray() || values.empty()) return kNone;
  return values[0];
}

// True when the asset's UPI text names the record of key: it is the key itself, or the key
// followed by "&" and more. A mere common prefix (key A&B&C, UPI A&B&CD&X) is another
// product.
bool BelongsToRecord(const std::string& upi, const std::string& key) {
  if (upi.compare(0, key.size(), key) != 0) return false;
  return upi.size() == key.size() || upi[key.size()] == '&';
}

}  // namespace

bool ListProductInfo(DvAppInfoDbV1& db, std::vector<ProductInfo>& infos) {
  std::vector<StoreItem> items;
  if (!db.QueryItems(kProdInfoCollection, "", kListQuery, kListProjection, items)) return false;
  for (const StoreItem& item : items) {
    Json::Value data;
    if (!sdswire::ParseJson(item.value, data)) continue;
    ProductInfo info;
    if (SplitUpiText(sdswire::ReadText(FirstUpiValue(data)), info)) infos.push_back(info);
  }
  return true;
}

bool AddProductInfo(DvAppInfoDbV1& db, const ProductInfo& info) {
  SentParts sent;
  if (!TakeSentParts(info, 4, sent)) return false;
  for (std::string_view part : sent.part) {
    if (!IsStorablePart(part)) return false;
  }
  const std::string key = ProductKey(sent);
  std::string value = "{\"_UPIValue\":\"" + key + '&';
  value.append(sent.part[3]).append("\"}");
  return db.CreateItem(kProdInfoCollection, key, value);
}

bool RemoveProductInfo(DvAppInfoDbV1& db, const ProductInfo& info) {
  SentParts sent;  // upiPart4 is not read
  if (!TakeSentParts(info, 3, sent)) return false;
  if (!IsKeyPart(sent.part[0]) || !IsKeyPart(sent.part[1]) || !IsKeyPart(sent.part[2])) {
    return false;
  }
  const std::string key = ProductKey(sent);
  if (!db.DeleteItem(kProdInfoCollection, key)) return false;

  // The record is gone: from here on, what happens to its assets is not reported.
  std::vector<AssetInfo> assets;
  db.ListAssets(assets, kOwnedAssetType, "");
  for (const AssetInfo& asset : assets) {
    Json::Value document;
    if (!sdswire::ParseJson(asset.documentJson, document)) continue;
    if (!BelongsToRecord(sdswire::ReadText(sdswire::Member(document, "upi")), key)) continue;
    const std::string update_id = sdswire::ReadText(sdswire::Member(document, "updateId"));
    const std::string type = sdswire::ReadText(sdswire::Member(document, "type"));
    db.RemoveAsset(type, update_id);
  }
  return true;
}

}  // namespace prodinfo
}  // namespace DRVL_SDS
