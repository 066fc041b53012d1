// The update operators and what each does to an item's value.
#ifndef DVKELVANESVC_STORE_UPDATE_OPERATION_H
#define DVKELVANESVC_STORE_UPDATE_OPERATION_H

#include <json/value.h>

#include <string>
#include <vector>

#include "sdswire/protocol.h"
#include "store/status.h"

namespace dvksvc {

using sdswire::ParseUpdateOperator;
using sdswire::UpdateOperator;

struct FieldOperation {
  std::vector<std::string> names;  // the member path, split at "."
  UpdateOperator op = UpdateOperator::kSet;
  std::string new_value;  // stored as a JSON string, never parsed
};

// Applies operation to document, an item's value:
// - set: the member at the path becomes the string, objects are made on the way;
// - unset: the member goes; nothing to remove is no change;
// - push: the string is appended to the array there, which is made when absent;
// - pull: every element equal to the string leaves the array there; no array, no change.
// Returns kBadUpdate with a reason, document possibly half changed, when the operation
// cannot apply: the value is not an object, a step on the way is not an object (set, push),
// or the member is not an array (push, pull).
Status ApplyOperation(Json::Value& document, const FieldOperation& operation);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_UPDATE_OPERATION_H
