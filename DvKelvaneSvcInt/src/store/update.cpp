#include "store/envelope.h"
#include "store/store_ops.h"
#include "store/zero_byte.h"

namespace DRVL_SDS {
namespace store {
namespace {

bool NeedsNewValue(const std::string& op) {
  return op == "$set" || op == "$SET" || op == "$push" || op == "$PUSH" || op == "$pull" ||
         op == "$PULL";
}

}  // namespace

bool IsUpdateOperator(const std::string& text) {
  return NeedsNewValue(text) || text == "$unset" || text == "$UNSET";
}

bool UpdateItem(const std::vector<ItemUpdate>& updates) {
  Json::Value request = NewRequest("UPDATE");
  Json::Value item_list;  // stays null when there are no updates
  for (const ItemUpdate& update : updates) {
    if (update.key.empty() || update.collection.empty()) return false;
    if (AnyHoldsZeroByte({&update.key, &update.collection})) return false;
    Json::Value item(Json::objectValue);
    item["_KEY"] = update.key;
    item["_COLLECTION"] = update.collection;
    Json::Value operation_list;  // stays null when the item has no operations
    for (const FieldUpdate& field : update.operations) {
      if (field.jsonPath.empty() || !IsUpdateOperator(field.operatorName)) return false;
      if (field.newValue.empty() && NeedsNewValue(field.operatorName)) return false;
      if (AnyHoldsZeroByte({&field.jsonPath, &field.newValue})) return false;
      Json::Value operation(Json::objectValue);
      operation["_JSONPATH"] = field.jsonPath;
      operation["_OPERATOR"] = field.operatorName;
      operation["_NEWVALUE"] = field.newValue;
      operation_list.append(std::move(operation));
    }
    item["_UPDATE"].swap(operation_list);
    item_list.append(std::move(item));
  }
  request["_UPDATE"].swap(item_list);
  return ExchangeForVerdict(request);
}

}  // namespace store
}  // namespace DRVL_SDS
