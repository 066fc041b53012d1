#include <string_view>

#include "sdswire/compact_json.h"
#include "sdswire/compact_scan.h"
#include "sdswire/json_read.h"
#include "sdswire/protocol.h"
#include "store/envelope.h"
#include "store/store_ops.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace store {
namespace {

// Appends before ('{' or ','), "name": and text as a compact string.
void AppendMember(char before, const char* name, std::string_view text, std::string& out) {
  out += before;
  out += '"';
  out += name;
  out += "\":";
  sdswire::AppendCompactString(text.data(), text.data() + text.size(), out);
}

// The CREATE request in the compact form, written straight from its texts: the value, most
// of the request, is copied once instead of into a document first. None of the texts holds
// a zero byte (TakeSentText).
std::string CreateRequestText(std::string_view collection, std::string_view key,
                              std::string_view value) {
  std::string text;
  text.reserve(collection.size() + key.size() + value.size() + value.size() / 8 + 80);
  AppendMember('{', sdswire::kCollectionMember, collection, text);
  AppendMember(',', sdswire::kCommandMember, sdswire::kCreateCommand, text);
  AppendMember(',', sdswire::kKeyMember, key, text);
  AppendMember(',', sdswire::kProtocolMember, sdswire::kProtocolName, text);
  AppendMember(',', sdswire::kValueMember, value, text);
  text += '}';
  return text;
}

}  // namespace

bool CreateItem(const std::string& collection, const std::string& key,
                const std::string& valueJson) {
  std::string_view sent_collection, sent_key, sent_value;
  if (!TakeSentText(collection, sent_collection) || !TakeSentText(key, sent_key) ||
      !TakeSentText(valueJson, sent_value)) {
    return false;
  }
  if (sent_collection.empty() || sent_key.empty()) return false;
  // The value travels as the caller's text, so it is the text as sent that must parse. A
  // text in the compact form, as the typed operations write theirs, reads by that alone.
  if (!sdswire::IsWrittenCompact(sent_value)) {
    Json::Value parsed;  // checks the text only; the text itself is what is sent
    if (!sdswire::ParseJson(std::string(sent_value), parsed)) return false;
  }
  return ExchangeForVerdict(CreateRequestText(sent_collection, sent_key, sent_value));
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
