// The update operators and what each does to an item's value.
#ifndef DVKELVANESVC_STORE_UPDATE_OPERATION_H
#define DVKELVANESVC_STORE_UPDATE_OPERATION_H

#include <json/value.h>

#include <cstddef>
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

// Applies operations to document, an item's value, in order:
// - set: the member at the path becomes the string, objects are made on the way;
// - unset: the member goes; nothing to remove is no change;
// - push: the string is appended to the array there, which is made when absent;
// - pull: every element equal to the string leaves the array there; no array, no change.
// Pulls that follow each other change each array in one pass, whatever their count (pulls
// commute: none can change what another finds on its path). Every element that such a pass
// looks at is taken from elements_left; a pass that would need more than is left is not
// made, and kBadUpdate names kMaxTouchedElements.
// Returns kBadUpdate with a reason, document possibly half changed, when an operation
// cannot apply: the value is not an object, a step on the way is not an object (set, push),
// or the member is not an array (push, pull).
Status ApplyOperations(Json::Value& document, const std::vector<FieldOperation>& operations,
                       std::size_t& elements_left);

// One operation, with no bound on the elements that it looks at.
Status ApplyOperation(Json::Value& document, const FieldOperation& operation);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_UPDATE_OPERATION_H
