#include "sdswire/json_read.h"
#include "sdswire/protocol.h"
#include "store/envelope.h"
#include "store/store_ops.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace store {

bool CreateItem(const std::string& collection, const std::string& key,
                const std::string& valueJson) {
  if (collection.empty() || key.empty()) return false;
  if (AnyHoldsZeroByte({&collection, &key, &valueJson})) return false;
  Json::Value parsed;  // checks the text only; the text itself is what is sent
  if (!sdswire::ParseJson(valueJson, parsed)) return false;
  Json::Value request = sdswire::NewRequest(sdswire::kCreateCommand);
  request[sdswire::kCollectionMember] = collection;
  request[sdswire::kKeyMember] = key;
  request[sdswire::kValueMember] = valueJson;
  return ExchangeForVerdict(request);
}

bool DeleteItem(const std::string& collection, const std::string& key) {
  if (collection.empty() || key.empty()) return false;
  if (AnyHoldsZeroByte({&collection, &key})) return false;
  Json::Value request = sdswire::NewRequest(sdswire::kDeleteCommand);
  request[sdswire::kCollectionMember] = collection;
  request[sdswire::kKeyMember] = key;
  return ExchangeForVerdict(request);
}

}  // namespace store
}  // namespace DRVL_SDS
