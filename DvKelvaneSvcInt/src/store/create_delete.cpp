#include "sdswire/json_read.h"
#include "sdswire/protocol.h"
#include "store/envelope.h"
#include "store/store_ops.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace store {

bool CreateItem(const std::string& collection, const std::string& key,
                const std::string& valueJson) {
  std::string_view sent_collection, sent_key, sent_value;
  if (!TakeSentText(collection, sent_collection) || !TakeSentText(key, sent_key) ||
      !TakeSentText(valueJson, sent_value)) {
    return false;
  }
  if (sent_collection.empty() || sent_key.empty()) return false;
  // The value travels as the caller's text, so it is the text as sent that must parse.
  const std::string value(sent_value);
  Json::Value parsed;  // checks the text only; the text itself is what is sent
  if (!sdswire::ParseJson(value, parsed)) return false;
  Json::Value request = sdswire::NewRequest(sdswire::kCreateCommand);
  request[sdswire::kCollectionMember] = JsonString(sent_collection);
  request[sdswire::kKeyMember] = JsonString(sent_key);
  request[sdswire::kValueMember] = value;
  return ExchangeForVerdict(request);
}

bool DeleteItem(const std::string& collection, const std::string& key) {
  std::string_view sent_collection, sent_key;
  if (!TakeSentText(collection, sent_collection) || !TakeSentText(key, sent_key)) return false;
  if (sent_collection.empty() || sent_key.empty()) return false;
  Json::Value request = sdswire::NewRequest(sdswire::kDeleteCommand);
  request[sdswire::kCollectionMember] = JsonString(sent_collection);
  request[sdswire::kKeyMember] = JsonString(sent_key);
  return ExchangeForVerdict(request);
}

}  // namespace store
}  // namespace DRVL_SDS
