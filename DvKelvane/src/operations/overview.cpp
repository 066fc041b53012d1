// The totals of the page's first screen, from counting queries ("$count", "$countBy") that
// the service answers from its member index where it can, without reading every document.
#include <utility>

#include "json_text.h"
#include "operations/operations.h"

namespace dvkelvane {
namespace operations {
namespace {

const char kAssetCollection[] = "_Asset";
const char kProductCollection[] = "_ProdInfo";
// States whose assets no update listing shows.
const char* const kUnlistedStates[] = {"14", "-1"};

// A counted value as the service names it (compact JSON): a text stands for itself.
std::string CountedValue(const std::string& json) {
  Json::Value value;
  if (ParseDocument(json, value) && value.isString()) return value.asString();
  return json;
}

}  // namespace

Result<Overview> Operations::GetOverview() {
  Result<Overview> result;
  result.call = "Overview()";
  Overview& overview = result.value;
  Failure& failure = result.failure;

  // One counting FIND; conditions are its member conditions, modifier "$count" or
  // "$countBy". Each element of the reply's "_DATA" goes to take(key, count).
  auto count = [&](const char* collection, Json::Value conditions, const char* modifier,
                   Json::Value argument, auto take) {
    conditions[modifier] = std::move(argument);
    const std::string query_text = CompactJson(conditions);
    Json::Value sent;
    ParseDocument(query_text, sent);
    std::vector<DRVL_SDS::StoreItem> items;
    if (!Run(
            {"FIND", collection, "", sent}, "the service refused a count", "",
            [&](DRVL_SDS::DvAppInfoDbV1& db) {
              return db.QueryItems(collection, "", query_text, "", items);
            },
            failure)) {
      return false;
    }
    for (const DRVL_SDS::StoreItem& item : items) {
      Json::Value number;
      if (!ParseDocument(item.value, number) || !number.isIntegral()) {
        failure.kind = FalseKind::kLibraryVerdict;
        failure.meaning = "the service's count is not a number: " + item.value;
        return false;
      }
      take(item.key, number.asUInt64());
    }
    return true;
  };
  auto every = [](const char* member) {
    Json::Value conditions(Json::objectValue);
    conditions[member] = "";  // "" matches every item
    return conditions;
  };
  auto total = [](std::uint64_t& into) {
    return [&into](const std::string&, std::uint64_t n) { into = n; };
  };
  auto by_value = [](std::map<std::string, std::uint64_t>& into) {
    return [&into](const std::string& key, std::uint64_t n) { into[CountedValue(key)] += n; };
  };

  result.ok =
      count(kAssetCollection, every("type"), "$count", true, total(overview.assets)) &&
      count(kAssetCollection, every("type"), "$countBy", "state",
            by_value(overview.assets_by_state)) &&
      count(kAssetCollection, every("type"), "$countBy", "type",
            by_value(overview.assets_by_type)) &&
      count(kProductCollection, every("_UPIValue"), "$count", true, total(overview.products)) &&
      count(kAssetCollection, every("upi"), "$countBy", "upi",
            by_value(overview.updates_by_product));
  // Updates in the states that no listing shows are not counted.
  for (const char* state : kUnlistedStates) {
    if (!result.ok) break;
    Json::Value conditions = every("upi");
    conditions["state"] = state;
    std::map<std::string, std::uint64_t> unlisted;
    result.ok = count(kAssetCollection, conditions, "$countBy", "upi", by_value(unlisted));
    for (const auto& product : unlisted) {
      auto found = overview.updates_by_product.find(product.first);
      if (found == overview.updates_by_product.end()) continue;
      found->second -= std::min(found->second, product.second);
      if (found->second == 0) overview.updates_by_product.erase(found);
    }
  }
  return result;
}

}  // namespace operations
}  // namespace dvkelvane
