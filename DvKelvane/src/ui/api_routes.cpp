/*
 * Answers the calls of the page's API with a status and a compact JSON text. Api::Call takes a
 * route already chosen from the table, merges the body of a POST into the parameters and runs the
 * route's handler on the Operations object that it holds. A handler reads its parameters through
 * the helpers, calls the operations and converts their records to JSON. A BadParameter thrown on
 * the way becomes status 400; a failed operation goes through Failed and becomes 422, or 500 when
 * the library raised an error.
 */
#include "ui/api_routes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <json/value.h>

#include "json_text.h"
#include "record_json.h"

namespace dvkelvane {
namespace ui {
namespace {

namespace ops = operations;

// A page of the page shows at most this many rows.
constexpr std::size_t kMaxRows = 500;
// Used when "limit" is absent or empty; it must not exceed kMaxRows, because PageOf checks only a
// limit that was given.
constexpr std::size_t kDefaultRows = 100;

// A parameter's text, empty when absent.
std::string Get(const Parameters& parameters, const std::string& name) {
  // Absent and empty look alike to the callers. IncludeFlags, where the two differ, does its own
  // lookup.
  const auto found = parameters.find(name);
  return found == parameters.end() ? "" : found->second;
}

ApiReply Reply(int status, const Json::Value& value) { return {status, CompactJson(value)}; }

// Gives {"error": {"operation", "message"}}, the shape that Failed extends, so a client can read
// both members from either.
ApiReply Error(int status, const std::string& operation, const std::string& message) {
  Json::Value error(Json::objectValue);
  error["operation"] = operation;
  error["message"] = message;
  Json::Value reply(Json::objectValue);
  reply["error"] = error;
  return Reply(status, reply);
}

// A wrong parameter: refused before anything is sent.
struct BadParameter {
  // Sent to the client as it stands, so it has to be a complete sentence.
  std::string message;
};

// The name of a call as the errors give it: "SetAssetState" of "SetAssetState(...)".
std::string OperationOf(const std::string& call) { return call.substr(0, call.find('(')); }

// Call it only with a result that is not ok. The message reads "CALL returned false: REASON", with
// the hint on a line of its own; an empty reason or hint is left out together with its separator.
// The reason is also given by itself, so that a client need not cut it out of the message.
template <typename Value>
ApiReply Failed(const ops::Result<Value>& result) {
  const ops::Failure& failure = result.failure;
  const std::string reason = failure.Reason();
  std::string message = result.call + " returned false";
  if (!reason.empty()) message += ": " + reason;
  if (!failure.hint.empty()) message += "\n" + failure.hint;
  Json::Value error(Json::objectValue);
  error["operation"] = OperationOf(result.call);
  error["message"] = message;
  error["reason"] = reason;
  error["serviceError"] = failure.reply.error;
  Json::Value reply(Json::objectValue);
  reply["error"] = error;
  return Reply(failure.kind == ops::FalseKind::kRaised ? 500 : 422, reply);
}

// Refuses an absent parameter and an empty one with the same message, as Get does not tell them
// apart.
std::string Required(const Parameters& parameters, const std::string& name) {
  const std::string value = Get(parameters, name);
  if (value.empty()) throw BadParameter{"the parameter \"" + name + "\" must not be empty."};
  return value;
}

ops::PageRequest PageOf(const Parameters& parameters) {
  ops::PageRequest request;
  request.limit = kDefaultRows;
  const std::string limit = Get(parameters, "limit");
  if (!limit.empty()) {
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old value would
    // refuse a good number.
    errno = 0;
    const unsigned long rows = std::strtoul(limit.c_str(), &end, 10);
    // "10x" and "abc" leave end on a character that is not the terminator. The sign is tested by
    // itself because strtoul accepts "-5" and wraps it round to a large unsigned value. "0" and
    // "501" fail the range.
    if (*end != '\0' || errno != 0 || limit[0] == '-' || rows == 0 || rows > kMaxRows) {
      throw BadParameter{"the parameter \"limit\" must be a whole number from 1 to " +
                         std::to_string(kMaxRows) + "."};
    }
    request.limit = rows;
  }
  request.after = Get(parameters, "after");
  return request;
}

template <typename Record>
Json::Value PageJson(const ops::Page<Record>& page, Json::Value items) {
  Json::Value reply(Json::objectValue);
  reply["items"] = std::move(items);
  // Null tells the client that there are no more rows; otherwise it is the key to send back as
  // "after".
  reply["next"] = page.end ? Json::Value() : Json::Value(page.last_key);
  return reply;
}

// Parts that the request lacks stay empty and are not refused here. Without withLanguage, upiPart4
// stays empty even when the request gives one.
DRVL_SDS::ProductInfo ProductOf(const Parameters& parameters, bool withLanguage) {
  DRVL_SDS::ProductInfo product;
  product.upiPart1 = Get(parameters, "upiPart1");
  product.upiPart2 = Get(parameters, "upiPart2");
  product.upiPart3 = Get(parameters, "upiPart3");
  if (withLanguage) product.upiPart4 = Get(parameters, "upiPart4");
  return product;
}

// Gives the joined text beside its parts, so a client need not split it: A, B, C and an empty part
// give "A&B&C&".
Json::Value ProductJson(const DRVL_SDS::ProductInfo& product) {
  Json::Value value(Json::objectValue);
  value["upi"] =
      product.upiPart1 + "&" + product.upiPart2 + "&" + product.upiPart3 + "&" + product.upiPart4;
  value["upiPart1"] = product.upiPart1;
  value["upiPart2"] = product.upiPart2;
  value["upiPart3"] = product.upiPart3;
  value["upiPart4"] = product.upiPart4;
  return value;
}

// The values are texts throughout, "fileSize" included, so a client that wants to calculate with
// it must convert it first.
Json::Value UpdateJson(const ops::UpdateRecord& update) {
  Json::Value value(Json::objectValue);
  value["key"] = update.key;
  value["id"] = update.id;
  value["name"] = update.name;
  value["displayName"] = update.display_name;
  value["severity"] = update.severity;
  value["type"] = update.type;
  value["state"] = update.state;
  value["releaseDate"] = update.release_date;
  value["shortDesc"] = update.short_desc;
  value["relNotesUrl"] = update.rel_notes_url;
  value["fileName"] = update.file_name;
  value["fileType"] = update.file_type;
  value["fileUrl"] = update.file_url;
  value["fileSize"] = update.file_size;
  return value;
}

// The same two members that Session::ReportDone prints with --json when it has no details.
Json::Value Done(const char* operation) {
  Json::Value value(Json::objectValue);
  value["operation"] = operation;
  value["result"] = true;
  return value;
}

// Takes parameters that it does not use, because the handlers in the route table share one
// signature.
ApiReply Version(ops::Operations& operations, const Parameters&) {
  const auto result = operations.Version();
  if (!result.ok) return Failed(result);
  Json::Value value(Json::objectValue);
  value["clientVersion"] = result.value.client;
  value["serviceVersion"] = result.value.service;
  value["sdsGuid"] = result.value.store_id;
  return Reply(200, value);
}

// Turns the map into a list of objects in key order, with name as the member that holds the key:
// "5" counted 3 times under "type" gives [{"type": "5", "count": 3}].
Json::Value CountsJson(const std::map<std::string, std::uint64_t>& counts, const char* name) {
  Json::Value list(Json::arrayValue);
  for (const auto& entry : counts) {
    Json::Value item(Json::objectValue);
    item[name] = entry.first;
    item["count"] = Json::UInt64(entry.second);
    list.append(item);
  }
  return list;
}

// The counts of the first screen. Critical updates not yet applied: assets whose severity is
// "critical", but for those in the states that the update listings never show.
ApiReply Overview(ops::Operations& operations, const Parameters&) {
  const auto overview = operations.GetOverview();
  if (!overview.ok) return Failed(overview);
  std::uint64_t critical = 0;
  // The empty state must come first: its round sets the total from which the other two subtract.
  // With 10 critical assets, 3 in state "14" and 2 in "-1", the result is 5.
  for (const char* state : {"", "14", "-1"}) {
    ops::AssetFilter filter;
    filter.state = state;
    filter.members["severity"] = "critical";
    const auto count = operations.CountAssets(filter);
    // One failed count fails the whole reply, so a partly subtracted number is never shown.
    if (!count.ok) return Failed(count);
    // The three counts are separate calls, and the store may change between them. The minimum
    // keeps the unsigned difference from wrapping: 2 less 3 gives 0.
    critical = *state == '\0' ? count.value : critical - std::min(critical, count.value);
  }
  Json::Value value(Json::objectValue);
  value["products"] = Json::UInt64(overview.value.products);
  value["assets"] = Json::UInt64(overview.value.assets);
  value["assetsByState"] = CountsJson(overview.value.assets_by_state, "state");
  value["assetsByType"] = CountsJson(overview.value.assets_by_type, "type");
  Json::Value updates(Json::objectValue);
  // An object keyed by product, unlike the two lists above, so a client can look up a product's
  // count directly.
  for (const auto& entry : overview.value.updates_by_product) {
    updates[entry.first] = Json::UInt64(entry.second);
  }
  value["updatesByProduct"] = updates;
  value["critical"] = Json::UInt64(critical);
  return Reply(200, value);
}

// PageOf runs before the operation is called, so a wrong "limit" is answered without a listing.
ApiReply ListProducts(ops::Operations& operations, const Parameters& parameters) {
  const auto result = operations.ListProductsPage(PageOf(parameters));
  if (!result.ok) return Failed(result);
  Json::Value items(Json::arrayValue);
  for (const auto& product : result.value.records) items.append(ProductJson(product));
  return Reply(200, PageJson(result.value, items));
}

// The four parts are passed on even when empty; whether they make a product is left to the
// operation.
ApiReply AddProduct(ops::Operations& operations, const Parameters& parameters) {
  const auto result = operations.AddProduct(ProductOf(parameters, true));
  return result.ok ? Reply(200, Done("AddProductInfo")) : Failed(result);
}

// Only the first three parts are used; an "upiPart4" in the request is ignored.
ApiReply RemoveProduct(ops::Operations& operations, const Parameters& parameters) {
  const auto result = operations.RemoveProduct(ProductOf(parameters, false));
  return result.ok ? Reply(200, Done("RemoveProductInfo")) : Failed(result);
}

// "5", "7", "5,7" or "none": which of the types 5 and 7 the listing lets through; both when
// not given.
int IncludeFlags(const Parameters& parameters) {
  // Looked up directly because absent means both types, while an empty text skips the loop and
  // gives no flags, as "none" does.
  const auto found = parameters.find("include");
  if (found == parameters.end()) return ops::kAllUpdateTypes;
  if (found->second == "none") return 0;
  int flags = 0;
  std::size_t start = 0;
  const std::string& text = found->second;
  // "5,7" reads "5" from 0 to 1, then "7" from 2 to 3, and stops at start 4. The <= lets a
  // trailing comma be seen: in "5," start reaches 2, the size, and the empty piece is refused.
  while (start <= text.size() && !text.empty()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string type = text.substr(start, end - start);
    if (type == "5") {
      flags |= ops::kIncludeType5;
    } else if (type == "7") {
      flags |= ops::kIncludeType7;
    } else {
      throw BadParameter{"the parameter \"include\" is \"5\", \"7\", \"5,7\" or \"none\"."};
    }
    start = end + 1;
  }
  return flags;
}

// Both the flags and the page are checked while the arguments are built, so a wrong one of either
// kind stops the call before it begins.
ApiReply ListUpdates(ops::Operations& operations, const Parameters& parameters) {
  const auto result = operations.ListUpdatesPage(ProductOf(parameters, true),
                                                 IncludeFlags(parameters), PageOf(parameters));
  if (!result.ok) return Failed(result);
  Json::Value items(Json::arrayValue);
  for (const auto& update : result.value.records) items.append(UpdateJson(update));
  return Reply(200, PageJson(result.value, items));
}

// Assets whose id, name or display name is the search text, in key order: one page of at
// most limit, the first of them.
ApiReply SearchAssets(ops::Operations& operations, const ops::AssetFilter& filter,
                      const std::string& search, const ops::PageRequest& request) {
  // Keyed by type and id, so an asset found by both its id and its name appears once; the map also
  // puts the three results into one order.
  std::map<std::string, DRVL_SDS::AssetInfo> found;
  for (const char* member : {"id", "name", "displayName"}) {
    // A fresh copy for each round, so the member of one search does not stay in the filter of the
    // next.
    ops::AssetFilter by = filter;
    by.members[member] = search;
    const auto result = operations.ListAssetsPage(by, request);
    if (!result.ok) return Failed(result);
    for (const auto& asset : result.value.records) found[asset.type + "&" + asset.id] = asset;
  }
  Json::Value items(Json::arrayValue);
  for (const auto& entry : found) {
    // The three listings together can hold more rows than the one page asked for.
    if (items.size() == request.limit) break;
    items.append(AssetJson(entry.second));
  }
  Json::Value reply(Json::objectValue);
  reply["items"] = items;
  // Null even when the loop stopped at the limit, since a search offers no further page.
  reply["next"] = Json::Value();
  return Reply(200, reply);
}

ApiReply ListAssets(ops::Operations& operations, const Parameters& parameters) {
  ops::AssetFilter filter;
  filter.type = Get(parameters, "type");
  filter.state = Get(parameters, "state");
  // Read before the branch, so a wrong "limit" is refused for a search as well. The type and state
  // in filter narrow a search too.
  const ops::PageRequest request = PageOf(parameters);
  const std::string search = Get(parameters, "search");
  if (!search.empty()) return SearchAssets(operations, filter, search, request);
  const auto result = operations.ListAssetsPage(filter, request);
  if (!result.ok) return Failed(result);
  Json::Value items(Json::arrayValue);
  for (const auto& asset : result.value.records) items.append(AssetJson(asset));
  return Reply(200, PageJson(result.value, items));
}

// The three arguments may be evaluated in either order, so when several are empty, the one named
// in the error is not fixed.
ApiReply SetAssetState(ops::Operations& operations, const Parameters& parameters) {
  const auto result = operations.SetAssetState(
      Required(parameters, "type"), Required(parameters, "id"), Required(parameters, "state"));
  return result.ok ? Reply(200, Done("SetAssetState")) : Failed(result);
}

// Both parameters must be given; an empty one ends in status 400 before the operation is called.
ApiReply RemoveAsset(ops::Operations& operations, const Parameters& parameters) {
  const auto result =
      operations.RemoveAsset(Required(parameters, "type"), Required(parameters, "id"));
  return result.ok ? Reply(200, Done("RemoveAsset")) : Failed(result);
}

ApiReply QueryItems(ops::Operations& operations, const Parameters& parameters) {
  // A document is only ever the JSON text itself (the command line's "@FILE" and "-" are
  // not JSON), and must parse.
  for (const char* name : {"query", "projection"}) {
    // Parsed only as a check: the operation gets the text itself. An empty document skips the
    // check and is passed on empty.
    const std::string text = Get(parameters, name);
    Json::Value parsed;
    if (!text.empty() && !ParseDocument(text, parsed)) {
      throw BadParameter{std::string("the ") + name + " document is not valid JSON."};
    }
  }
  const auto result = operations.Query(Required(parameters, "collection"), Get(parameters, "key"),
                                       Get(parameters, "query"), Get(parameters, "projection"));
  if (!result.ok) return Failed(result);
  Json::Value items(Json::arrayValue);
  for (const auto& item : result.value) {
    Json::Value value(Json::objectValue);
    value["collection"] = item.collection;
    value["key"] = item.key;
    value["value"] = DocumentOrText(item.value);
    items.append(value);
  }
  // A bare array, not the "items" and "next" of the paged listings, as this call has no pages.
  return Reply(200, items);
}

// Method, path, operation name and handler. The name is used for errors found in the parameters;
// Failed takes it from the result's call instead. A new handler must have the signature of the
// others and be defined above this table.
const std::vector<ApiRoute> kRoutes = {
    {"GET", "/api/version", "GetVersion", Version},
    {"GET", "/api/overview", "GetOverview", Overview},
    {"GET", "/api/products", "ListProductInfo", ListProducts},
    {"POST", "/api/products/add", "AddProductInfo", AddProduct},
    {"POST", "/api/products/remove", "RemoveProductInfo", RemoveProduct},
    {"GET", "/api/updates", "GetUpdateDetails", ListUpdates},
    {"GET", "/api/assets", "ListAssets", ListAssets},
    {"POST", "/api/assets/state", "SetAssetState", SetAssetState},
    {"POST", "/api/assets/remove", "RemoveAsset", RemoveAsset},
    {"GET", "/api/query", "QueryItems", QueryItems},
};

// A POST's parameters: the members of its JSON object, each a text.
void AddBodyParameters(const std::string& body, Parameters& parameters) {
  // Fills parameters in place, so members read before a wrong one are already set when it throws;
  // Api::Call then discards the copy.
  Json::Value value;
  if (!ParseDocument(body, value) || !value.isObject()) {
    throw BadParameter{"the request body must be a JSON object of texts."};
  }
  for (const auto& name : value.getMemberNames()) {
    // Numbers are not converted: {"limit": "50"} is accepted, {"limit": 50} is refused.
    if (!value[name].isString()) {
      throw BadParameter{"the member \"" + name + "\" of the request body must be a text."};
    }
    // A member of the body replaces a query parameter of the same name.
    parameters[name] = value[name].asString();
  }
}

}  // namespace

// The table is built during static initialization, so it must not be asked for from another file's
// static initializers.
const std::vector<ApiRoute>& ApiRoutes() { return kRoutes; }

Api::Api(const std::string& logPath, std::ostream& warnings) : operations_(logPath, warnings) {}

ApiReply Api::Call(const ApiRoute& route, const Parameters& query, const std::string& body) {
  try {
    // A copy, since the body's members are added to it while the caller's query stays unchanged.
    Parameters parameters = query;
    // Inside the try, so a malformed body is answered like a wrong parameter. For other methods
    // the body is ignored.
    if (std::string(route.method) == "POST") AddBodyParameters(body, parameters);
    return route.run(operations_, parameters);
  } catch (const BadParameter& bad) {
    // Only BadParameter is caught here; another exception from a handler passes on to the caller.
    return Error(400, route.operation, bad.message);
  }
}

}  // namespace ui
}  // namespace dvkelvane
