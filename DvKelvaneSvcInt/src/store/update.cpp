#include "sdswire/protocol.h"
#include "store/envelope.h"
#include "store/store_ops.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace store {
namespace {

bool NeedsNewValue(const std::string& text) {
  sdswire::UpdateOperator op;
  return sdswire::ParseUpdateOperator(text, op) && sdswire::TakesNewValue(op);
}

}  // namespace

bool IsUpdateOperator(const std::string& text) {
  sdswire::UpdateOperator op;
  return sdswire::ParseUpdateOperator(text, op);
}

bool UpdateItem(const std::vector<ItemUpdate>& updates) {
  Json::Value request = sdswire::NewRequest(sdswire::kUpdateCommand);
  Json::Value item_list;  // stays null when there are no updates
  for (const ItemUpdate& update : updates) {
    if (update.key.empty() || update.collection.empty()) return false;
    if (AnyHoldsZeroByte({&update.key, &update.collection})) return false;
    Json::Value item(Json::objectValue);
    item[sdswire::kKeyMember] = update.key;
    item[sdswire::kCollectionMember] = update.collection;
    Json::Value operation_list;  // stays null when the item has no operations
    for (const FieldUpdate& field : update.operations) {
      if (field.jsonPath.empty() || !IsUpdateOperator(field.operatorName)) return false;
      if (field.newValue.empty() && NeedsNewValue(field.operatorName)) return false;
      if (AnyHoldsZeroByte({&field.jsonPath, &field.newValue})) return false;
      Json::Value operation(Json::objectValue);
      operation[sdswire::kJsonPathMember] = field.jsonPath;
      operation[sdswire::kOperatorMember] = field.operatorName;
      operation[sdswire::kNewValueMember] = field.newValue;
      operation_list.append(std::move(operation));
    }
    item[sdswire::kUpdateMember].swap(operation_list);
    item_list.append(std::move(item));
  }
  request[sdswire::kUpdateMember].swap(item_list);
  return ExchangeForVerdict(request);
}

}  // namespace store
}  // namespace DRVL_SDS
