#include "store/query.h"

#include "sdswire/compact_json.h"
#include "store/member_index.h"
#include "store/member_path.h"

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
  return found != nullptr && sdswire::ToCompactJson(*found) == condition.value;
}

Status Query::FromJson(const Json::Value& query, Query& out) {
  if (!query.isObject()) {
    return Status::Error(ErrorCode::kBadRequest, "\"_QUERY\" is not an object");
  }
  out = Query();
  for (Json::Value::const_iterator it = query.begin(); it != query.end(); ++it) {
    const Json::Value& value = *it;
    if (value.isString() && value.asString().empty()) continue;  // matches every item
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    Condition condition;
    condition.path.assign(begin, end);
    condition.names = SplitPath(condition.path);
    condition.value = sdswire::ToCompactJson(value);
    (IsIndexable(condition.path, value) ? out.indexed_ : out.residual_)
        .push_back(std::move(condition));
  }
  return Status::Ok();
}

bool Query::Matches(const Json::Value& document) const {
  return HoldsAll(document, indexed_) && HoldsAll(document, residual_);
}

}  // namespace dvksvc
