#include "updates/update_details.h"

#include <json/value.h>

#include <utility>

#include "asset/asset_ops.h"
#include "platform/text_conversion.h"
#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"

namespace DRVL_SDS {
namespace updates {
namespace {

// includeFlags bits that let the assets of one type through; other types need no bit.
const struct {
  const char* type;
  int flag;
} kFlaggedTypes[] = {{"5", 1}, {"7", 2}};

// States whose assets are never listed.
const char* const kExcludedStates[] = {"14", "-1"};

bool IsListed(const AssetInfo& asset, int includeFlags) {
  for (const auto& flagged : kFlaggedTypes) {
    if (asset.type == flagged.type && (includeFlags & flagged.flag) == 0) return false;
  }
  for (const char* state : kExcludedStates) {
    if (asset.state == state) return false;
  }
  return true;
}

// The member name of value, read as text and converted to UTF-16.
DvWString ReadUtf16(const Json::Value& value, const char* name) {
  return platform::Utf8ToUtf16(sdswire::ReadText(sdswire::Member(value, name)));
}

}  // namespace

bool GetUpdateDetails(DvAppInfoDbV1& db, const DvWChar* upiPart1, const DvWChar* upiPart2,
                      const DvWChar* upiPart3, const DvWChar* upiPart4, int includeFlags,
                      std::vector<UpdateDetail>& details) {
  // Stored documents hold UTF-8, so the UPI text is asked for in UTF-8.
  std::string upi;
  platform::AppendUtf16AsUtf8(upiPart1, upi);
  upi += '&';
  platform::AppendUtf16AsUtf8(upiPart2, upi);
  upi += '&';
  platform::AppendUtf16AsUtf8(upiPart3, upi);
  upi += '&';
  platform::AppendUtf16AsUtf8(upiPart4, upi);
  // A part may hold "&": the query only reads, and asks for the assets that name this very
  // text ("Tools & More", B, C, D asks for "Tools & More&B&C&D").
  Json::Value query(Json::objectValue);
  query["upi"] = upi;

  std::vector<StoreItem> items;
  if (!db.QueryItems(asset::kAssetCollection, "", sdswire::ToCompactJson(query), "", items)) {
    return false;
  }
  std::vector<AssetInfo> assets;
  asset::AppendAssetsFromItems(std::move(items), assets);
  for (const AssetInfo& asset : assets) {
    // A document is read for its description only once the asset is let through.
    if (!IsListed(asset, includeFlags)) continue;
    UpdateDetail detail = ReadUpdateDetail(asset.documentJson);
    if (!detail.id.empty()) details.push_back(std::move(detail));
  }
  return true;
}

UpdateDetail ReadUpdateDetail(const std::string& documentJson) {
  UpdateDetail detail;
  Json::Value document;
  if (!sdswire::ParseJson(documentJson, document)) return detail;
  detail.id = ReadUtf16(document, "id");
  detail.name = ReadUtf16(document, "name");
  detail.displayName = ReadUtf16(document, "displayName");
  detail.severity = ReadUtf16(document, "severity");
  detail.type = ReadUtf16(document, "type");
  detail.releaseDate = ReadUtf16(document, "releaseDate");
  detail.shortDesc = ReadUtf16(document, "shortDesc");
  detail.relNotesUrl = ReadUtf16(document, "relNotesUrl");
  const Json::Value& files = sdswire::Member(document, "files");
  if (files.isArray() && !files.empty()) {
    const Json::Value& first = files[0];
    detail.fileName = ReadUtf16(first, "name");
    detail.fileType = ReadUtf16(first, "type");
    detail.fileUrl = ReadUtf16(first, "url");
    detail.fileSize = ReadUtf16(first, "size");
  }
  return detail;
}

}  // namespace updates
}  // namespace DRVL_SDS
