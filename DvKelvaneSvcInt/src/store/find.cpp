#include "link/communicate.h"
#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "sdswire/protocol.h"
#include "store/envelope.h"
#include "store/store_ops.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace store {

bool FindItem(const std::string& collection, const std::string& key) {
  if (collection.empty() || key.empty()) return false;
  if (AnyHoldsZeroByte({&collection, &key})) return false;
  Json::Value request = sdswire::NewRequest(sdswire::kFindCommand);
  request[sdswire::kCollectionMember] = collection;
  request[sdswire::kKeyMember] = key;
  return ExchangeForVerdict(request);
}

bool QueryItems(const std::string& collection, const std::string& key, const std::string& queryJson,
                const std::string& projectionJson, std::vector<StoreItem>& items) {
  if (collection.empty()) return false;
  if (key.empty() && queryJson.empty()) return false;
  if (AnyHoldsZeroByte({&collection, &key, &queryJson, &projectionJson})) return false;
  Json::Value request = sdswire::NewRequest(sdswire::kFindCommand);
  request[sdswire::kCollectionMember] = collection;
  request[sdswire::kKeyMember] = key;  // always present, empty when the query selects
  if (!queryJson.empty()) {
    Json::Value query;
    if (!sdswire::ParseJson(queryJson, query) || DocumentHoldsZeroByte(query)) return false;
    request[sdswire::kQueryMember].swap(query);
  }
  if (!projectionJson.empty()) {
    Json::Value projection;
    if (!sdswire::ParseJson(projectionJson, projection) || DocumentHoldsZeroByte(projection)) {
      return false;
    }
    request[sdswire::kProjectionMember].swap(projection);
  }
  Json::Value reply;
  if (!link::Communicate(request, reply)) return false;
  if (!IsSuccess(reply)) return false;

  const Json::Value& data = sdswire::Member(reply, sdswire::kDataMember);
  if (!data.isArray()) return true;
  const Json::ArrayIndex count = data.size();
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    const Json::Value& element = data[i];
    StoreItem item;
    item.collection = sdswire::ReadText(sdswire::Member(reply, sdswire::kCollectionMember));
    item.key = sdswire::ReadText(sdswire::Member(element, sdswire::kKeyMember));
    sdswire::AppendCompactJson(sdswire::Member(element, sdswire::kDataMember), item.value);
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace store
}  // namespace DRVL_SDS
