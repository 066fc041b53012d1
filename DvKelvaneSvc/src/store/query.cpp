/*
 * Sorts the members of a query into modifiers, conditions the member index can answer and
 * conditions left to the documents. Matches checks both kinds of condition on a parsed document,
 * so its answer does not depend on how they were split; modifiers play no part in it.
 */
#include "store/query.h"

#include "store/member_index.h"
#include "store/member_path.h"
#include "store/request_limits.h"
#include "store/stored_json.h"

namespace dvksvc {
namespace {

bool HoldsAll(const Json::Value& document, const std::vector<Condition>& conditions) {
  for (const Condition& condition : conditions) {
    if (!ConditionHolds(document, condition)) return false;
  }
  return true;
}

}  // namespace

bool ConditionHolds(const Json::Value& document, const Condition& condition) {
  const Json::Value* found = FindAtPath(document, condition.names);
  // Both sides are text from ToStoredJson, so values are compared by how they are written, objects
  // and arrays included. A missing member fails even when the wanted value is null.
  return found != nullptr && ToStoredJson(*found) == condition.value;
}

Status Query::FromJson(const Json::Value& query, Query& out) {
  if (!query.isObject()) {
    return Status::Error(ErrorCode::kBadRequest, "\"_QUERY\" is not an object");
  }
  if (query.size() > kMaxMembers) {
    return Status::Error(ErrorCode::kBadRequest, "\"_QUERY\" has " + std::to_string(query.size()) +
                                                     " members; at most " +
                                                     std::to_string(kMaxMembers) + " are served");
  }
  // A refusal below leaves out partly filled, so it is usable only after Ok.
  out = Query();
  for (Json::Value::const_iterator it = query.begin(); it != query.end(); ++it) {
    const Json::Value& value = *it;
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    std::string name(begin, end);
    if (IsModifierName(name)) {
      Status status = ReadQueryModifier(name, value, out.modifiers_);
      if (!status.ok()) return status;
      continue;
    }
    // Modifiers were taken out above, so an "$after" with an empty key still reaches its reader
    // instead of being skipped here.
    if (value.isString() && value.asString().empty()) continue;  // matches every item
    Condition condition;
    condition.path = std::move(name);
    Status status = CheckPathMembers(condition.path, ErrorCode::kBadRequest);
    if (!status.ok()) return status;
    condition.names = SplitPath(condition.path);
    condition.value = ToStoredJson(value);
    (IsIndexable(condition.path, value) ? out.indexed_ : out.residual_)
        .push_back(std::move(condition));
  }
  // Combinations can be judged only once every member has been read.
  return CheckQueryModifiers(out.modifiers_);
}

bool Query::Matches(const Json::Value& document) const {
  return HoldsAll(document, indexed_) && HoldsAll(document, residual_);
}

}  // namespace dvksvc
