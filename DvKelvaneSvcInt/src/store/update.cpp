/*
 * Builds one UPDATE request from a list of item updates and returns the service's verdict on it.
 * Each text first passes TakeSentText, which drops trailing zero bytes, and is then checked and
 * copied into JSON, nested as request, items and operations. The exchange comes last, so a single
 * refused text, even in the last operation of the last item, returns false with nothing sent.
 */
#include "sdswire/protocol.h"
#include "store/envelope.h"
#include "store/store_ops.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace store {
namespace {

// False for an unknown operator as well; op is looked at only after the parse has succeeded.
bool NeedsNewValue(std::string_view text) {
  sdswire::UpdateOperator op;
  return sdswire::ParseUpdateOperator(text, op) && sdswire::TakesNewValue(op);
}

}  // namespace

bool IsUpdateOperator(std::string_view text) {
  sdswire::UpdateOperator op;
  return sdswire::ParseUpdateOperator(text, op);
}

bool UpdateItem(const std::vector<ItemUpdate>& updates) {
  Json::Value request = sdswire::NewRequest(sdswire::kUpdateCommand);
  Json::Value item_list;  // stays null when there are no updates
  for (const ItemUpdate& update : updates) {
    std::string_view key, collection;
    if (!TakeSentText(update.key, key) || !TakeSentText(update.collection, collection)) {
      return false;
    }
    if (key.empty() || collection.empty()) return false;
    Json::Value item(Json::objectValue);
    item[sdswire::kKeyMember] = JsonString(key);
    item[sdswire::kCollectionMember] = JsonString(collection);
    Json::Value operation_list;  // stays null when the item has no operations
    for (const FieldUpdate& field : update.operations) {
      std::string_view path, op, new_value;
      if (!TakeSentText(field.jsonPath, path) || !TakeSentText(field.operatorName, op) ||
          !TakeSentText(field.newValue, new_value)) {
        return false;
      }
      if (path.empty() || !IsUpdateOperator(op)) return false;
      // An empty new value is refused only for operators that take one; for the others it still
      // travels, as an empty string.
      if (new_value.empty() && NeedsNewValue(op)) return false;
      Json::Value operation(Json::objectValue);
      operation[sdswire::kJsonPathMember] = JsonString(path);
      operation[sdswire::kOperatorMember] = JsonString(op);
      operation[sdswire::kNewValueMember] = JsonString(new_value);
      operation_list.append(std::move(operation));
    }
    // The swap hands the finished list over without a deep copy.
    item[sdswire::kUpdateMember].swap(operation_list);
    item_list.append(std::move(item));
  }
  request[sdswire::kUpdateMember].swap(item_list);
  return ExchangeForVerdict(request);
}

}  // namespace store
}  // namespace DRVL_SDS
