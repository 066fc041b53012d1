// The listings: pages of a query ("$limit", "$after"), and whole listings paged through.
#include <utility>

#include "json_text.h"
#include "operations/operations.h"
#include "operations/stored_records.h"
#include "session.h"

namespace dvkelvane {
namespace operations {
namespace {

const char kAssetCollection[] = "_Asset";
const char kProductCollection[] = "_ProdInfo";

Json::Value AssetConditions(const AssetFilter& filter) {
  Json::Value query(Json::objectValue);
  if (!filter.type.empty()) query["type"] = filter.type;
  if (!filter.state.empty()) query["state"] = filter.state;
  // An empty member value sets no condition, just like an empty type or state.
  for (const auto& member : filter.members) {
    if (!member.second.empty()) query[member.first] = member.second;
  }
  // Never an empty object: "" asks for every item, as the library's listing does.
  if (query.empty()) query["type"] = "";
  return query;
}

// Used for the call text of a result. Unlike the query, it shows empty filters too, as quoted
// empty text.
std::string FilterLabel(const AssetFilter& filter) {
  std::string label =
      "type filter " + Quoted(filter.type) + ", state filter " + Quoted(filter.state);
  for (const auto& member : filter.members) {
    label += ", " + member.first + " " + Quoted(member.second);
  }
  return label;
}

std::string PageLabel(const PageRequest& request) {
  // Shows the limit as the caller gave it, before ReadPages replaces 0 or a value that is too
  // large.
  return "limit " + std::to_string(request.limit) +
         (request.after.empty() ? "" : ", after " + Quoted(request.after));
}

}  // namespace

// Asks for pages of collection under conditions until limit records are read or a page comes
// back empty; read turns an item into a record, false to skip it.
template <typename Record, typename Read>
bool ReadPages(Operations& ops, const std::string& collection, const Json::Value& conditions,
               const std::string& projection, const PageRequest& request, Read read,
               Page<Record>& page, Failure& failure, const std::string& meaning) {
  std::string after = request.after;
  // 0 stands for the largest page, and larger requests are cut down to it.
  const std::size_t limit =
      request.limit == 0 || request.limit > kMaxPageSize ? kMaxPageSize : request.limit;
  // One query may not be enough, since read can skip items. With a limit of 50 and 20 of the first
  // 50 items skipped, 30 records are held and the next round asks for 20 more after the last key
  // seen.
  while (page.records.size() < limit) {
    Json::Value query = conditions;
    query["$limit"] = static_cast<Json::UInt64>(limit - page.records.size());
    // Without a key the query starts at the beginning of the collection.
    if (!after.empty()) query["$after"] = after;
    const std::string query_text = CompactJson(query);
    Json::Value sent;
    // Parsed back from the text that goes out, so that Run is given the very document that the
    // query carries.
    ParseDocument(query_text, sent);
    bool empty = false;
    // Items are read inside the call, so that a stored member that is not text is reported
    // as the library's listings report it.
    if (!ops.Run(
            {"FIND", collection, "", sent}, meaning, "",
            [&](DRVL_SDS::DvAppInfoDbV1& db) {
              std::vector<DRVL_SDS::StoreItem> items;
              if (!db.QueryItems(collection, "", query_text, projection, items)) return false;
              empty = items.empty();
              for (const DRVL_SDS::StoreItem& item : items) {
                Record record;
                // Moved on before read decides, so skipped items advance the position too.
                // Otherwise a round made up of skipped items would be asked for again without end.
                after = item.key;
                if (read(item, record)) page.records.push_back(std::move(record));
                // Holds the page to its limit even if more items came back. The position then
                // names the last record taken, and the rest follows with the next page.
                if (page.records.size() == limit) break;
              }
              return true;
            },
            failure)) {
      // Run has been handed failure to fill in; records from earlier rounds stay in page.
      return false;
    }
    // Only an empty answer marks the end, not a short one. A page that the last items fill exactly
    // therefore leaves end false, and the page after it comes back empty with end set.
    if (empty) {
      page.end = true;
      break;
    }
    // Lets the caller continue behind the last item looked at, which may be one that read skipped.
    page.last_key = after;
  }
  return true;
}

// Pages through a whole listing.
template <typename Record, typename ReadPage>
bool ReadAll(ReadPage read_page, std::vector<Record>& records, Failure& failure,
             const std::string& after = "") {
  // Only the starting key is set here; the page size is the default of PageRequest.
  PageRequest request;
  request.after = after;
  for (;;) {
    Result<Page<Record>> page = read_page(request);
    if (!page.ok) {
      // Records of the pages before the failed one remain in records, so the caller has to look at
      // ok before using them.
      failure = std::move(page.failure);
      return false;
    }
    for (Record& record : page.value.records) records.push_back(std::move(record));
    // Checked after the records are taken over, because the page that reaches the end may still
    // hold some.
    if (page.value.end) return true;
    request.after = page.value.last_key;
  }
}

Result<Page<DRVL_SDS::AssetInfo>> Operations::ListAssetsPage(const AssetFilter& filter,
                                                             const PageRequest& request) {
  Result<Page<DRVL_SDS::AssetInfo>> result;
  result.call = "QueryItems(\"_Asset\", " + FilterLabel(filter) + ", " + PageLabel(request) + ")";
  result.ok =
      ReadPages(*this, kAssetCollection, AssetConditions(filter), "", request, ReadAsset,
                result.value, result.failure, "the service refused the query on \"_Asset\"");
  return result;
}

Result<std::vector<DRVL_SDS::AssetInfo>> Operations::ListAssets(const AssetFilter& filter,
                                                                const std::string& after) {
  Result<std::vector<DRVL_SDS::AssetInfo>> result;
  result.call =
      "ListAssets(" + FilterLabel(filter) + (after.empty() ? "" : ", after " + Quoted(after)) + ")";
  // ReadAll cannot deduce the record type from the lambda, so it is named here. The lambda's
  // references hold because ReadAll finishes before this method returns.
  result.ok = ReadAll<DRVL_SDS::AssetInfo>(
      [&](const PageRequest& request) { return ListAssetsPage(filter, request); }, result.value,
      result.failure, after);
  return result;
}

Result<Page<DRVL_SDS::ProductInfo>> Operations::ListProductsPage(const PageRequest& request) {
  Result<Page<DRVL_SDS::ProductInfo>> result;
  result.call = "QueryItems(\"_ProdInfo\", " + PageLabel(request) + ")";
  Json::Value conditions(Json::objectValue);
  // Keeps the query from being an empty object, as the empty type does in AssetConditions.
  conditions["_UPIValue"] = "";
  result.ok =
      ReadPages(*this, kProductCollection, conditions, R"({"_UPIValue":"1"})", request, ReadProduct,
                result.value, result.failure, "the service refused the query on \"_ProdInfo\"");
  return result;
}

Result<std::vector<DRVL_SDS::ProductInfo>> Operations::ListProducts() {
  Result<std::vector<DRVL_SDS::ProductInfo>> result;
  result.call = "ListProductInfo()";
  result.ok = ReadAll<DRVL_SDS::ProductInfo>(
      [&](const PageRequest& request) { return ListProductsPage(request); }, result.value,
      result.failure);
  return result;
}

Result<Page<UpdateRecord>> Operations::ListUpdatesPage(const DRVL_SDS::ProductInfo& product,
                                                       int include_flags,
                                                       const PageRequest& request) {
  Result<Page<UpdateRecord>> result;
  const std::string upi = UpiText(product);
  // The call text names GetUpdateDetails, although the page is read through QueryItems like the
  // others.
  result.call = "GetUpdateDetails(" + Quoted(upi) + ", include flags " +
                std::to_string(include_flags) + ", " + PageLabel(request) + ")";
  Json::Value conditions(Json::objectValue);
  conditions["upi"] = upi;
  // The query selects by upi alone. The include flags are not sent to the service but go to
  // ReadUpdate with each item, and for an item it turns down ReadPages reads on until the page is
  // full or the items end.
  result.ok = ReadPages(
      *this, kAssetCollection, conditions, "", request,
      [include_flags](const DRVL_SDS::StoreItem& item, UpdateRecord& update) {
        return ReadUpdate(item, include_flags, update);
      },
      result.value, result.failure, "the service refused the query on \"_Asset\"");
  return result;
}

Result<std::vector<UpdateRecord>> Operations::ListUpdates(const DRVL_SDS::ProductInfo& product,
                                                          int include_flags) {
  Result<std::vector<UpdateRecord>> result;
  result.call = "GetUpdateDetails(" + Quoted(UpiText(product)) + ", include flags " +
                std::to_string(include_flags) + ")";
  result.ok = ReadAll<UpdateRecord>(
      [&](const PageRequest& request) { return ListUpdatesPage(product, include_flags, request); },
      result.value, result.failure);
  return result;
}

Result<std::uint64_t> Operations::CountAssets(const AssetFilter& filter) {
  Result<std::uint64_t> result;
  result.call = "QueryItems(\"_Asset\", " + FilterLabel(filter) + ", count)";
  Json::Value query = AssetConditions(filter);
  // Added to the same conditions that the listing uses, so that the count and the list cover the
  // same assets. No limit or starting key is set.
  query["$count"] = true;
  const std::string query_text = CompactJson(query);
  Json::Value sent;
  ParseDocument(query_text, sent);
  // Lives outside the lambda because the answer is examined after Run has returned.
  std::vector<DRVL_SDS::StoreItem> items;
  result.ok = Run(
      {"FIND", kAssetCollection, "", sent}, "the service refused the count", "",
      [&](DRVL_SDS::DvAppInfoDbV1& db) {
        return db.QueryItems(kAssetCollection, "", query_text, "", items);
      },
      result.failure);
  if (result.ok) {
    Json::Value count;
    // The count comes as the value of a single item: "42" parses to the number 42. The size is
    // tested first, so items[0] is not touched when the answer is empty.
    if (items.size() == 1 && ParseDocument(items[0].value, count) && count.isIntegral()) {
      result.value = count.asUInt64();
    } else {
      // Run itself succeeded and gave no reason for a failure, so the kind and the meaning are set
      // by hand.
      result.ok = false;
      result.failure.kind = FalseKind::kLibraryVerdict;
      result.failure.meaning = "the service's count is not a number";
    }
  }
  return result;
}

}  // namespace operations
}  // namespace dvkelvane
