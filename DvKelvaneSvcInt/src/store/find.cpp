/*
 * Builds find requests, has them exchanged and turns the replies into a verdict or a list of
 * items. Both functions first pass their texts through the zero-byte check and refuse bad
 * arguments before anything is sent. FindItem stops at the verdict, while QueryItems reads the
 * reply itself: a text scan handles compact replies, and a full JSON parse takes whatever the scan
 * declines. Either way the items are appended to the caller's vector.
 */
#include "link/communicate.h"
#include "sdswire/compact_json.h"
#include "sdswire/compact_scan.h"
#include "sdswire/json_read.h"
#include "sdswire/protocol.h"
#include "store/envelope.h"
#include "store/store_ops.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace store {

// False covers a refused argument, a failed exchange and a reply without success alike, so it does
// not prove that the item is absent.
bool FindItem(const std::string& collection, const std::string& key) {
  std::string_view sent_collection, sent_key;
  if (!TakeSentText(collection, sent_collection) || !TakeSentText(key, sent_key)) return false;
  if (sent_collection.empty() || sent_key.empty()) return false;
  Json::Value request = sdswire::NewRequest(sdswire::kFindCommand);
  request[sdswire::kCollectionMember] = JsonString(sent_collection);
  request[sdswire::kKeyMember] = JsonString(sent_key);
  return ExchangeForVerdict(request);
}

bool QueryItems(const std::string& collection, const std::string& key, const std::string& queryJson,
                const std::string& projectionJson, std::vector<StoreItem>& items) {
  std::string_view sent_collection, sent_key;
  if (!TakeSentText(collection, sent_collection) || !TakeSentText(key, sent_key)) return false;
  if (sent_collection.empty()) return false;
  // One selector is enough: an empty key with the query {"_UPIValue":""} passes, while an empty
  // key with an empty query is refused.
  if (sent_key.empty() && queryJson.empty()) return false;
  Json::Value request = sdswire::NewRequest(sdswire::kFindCommand);
  request[sdswire::kCollectionMember] = JsonString(sent_collection);
  // "_KEY" is always present, empty when the query selects.
  request[sdswire::kKeyMember] = JsonString(sent_key);
  // The query and the projection travel as their parsed values, never as the texts.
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
  std::string reply_text;
  if (!link::CommunicateText(request, reply_text)) return false;
  // The service's own replies are compact: their items are taken as written, which is what
  // parsing them and writing each value back would give.
  std::string collection_text;
  std::vector<sdswire::ScannedItem> scanned;
  // A false result is no error; it only sends the reply to the parser below.
  if (sdswire::ScanFindReply(reply_text, collection_text, scanned)) {
    items.reserve(items.size() + scanned.size());
    for (sdswire::ScannedItem& found : scanned) {
      items.push_back(StoreItem{collection_text, std::move(found.key), std::move(found.value)});
    }
    return true;
  }
  Json::Value reply;
  sdswire::ParseJson(reply_text, reply);  // a reply that does not parse stays null
  if (!IsSuccess(reply)) return false;

  const Json::Value& data = sdswire::Member(reply, sdswire::kDataMember);
  // Success without an array counts as zero items found, so true does not promise that items grew.
  if (!data.isArray()) return true;
  const Json::ArrayIndex count = data.size();
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    const Json::Value& element = data[i];
    StoreItem item;
    item.collection = sdswire::ReadText(sdswire::Member(reply, sdswire::kCollectionMember));
    item.key = sdswire::ReadText(sdswire::Member(element, sdswire::kKeyMember));
    // The same member name serves at two levels: the reply's array, and each element's own value,
    // written back here as compact text.
    sdswire::AppendCompactJson(sdswire::Member(element, sdswire::kDataMember), item.value);
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace store
}  // namespace DRVL_SDS
