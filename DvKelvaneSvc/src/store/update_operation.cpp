#include "store/update_operation.h"

#include "store/member_path.h"

namespace dvksvc {
namespace {

Json::Value* Child(Json::Value& object, const std::string& name) {
  return object.find(name.data(), name.data() + name.size()) != nullptr ? &object[name] : nullptr;
}

Status BadUpdate(std::string message) {
  return Status::Error(ErrorCode::kBadUpdate, std::move(message));
}

// The object that holds the path's last member into *parent, made on the way when create is
// set. *parent is null when a step is missing (and not to be made), or is not an object and
// nothing is to be made; kBadUpdate when a step is not an object and create is set.
Status Parent(Json::Value& document, const std::vector<std::string>& names, bool create,
              Json::Value** parent) {
  *parent = nullptr;
  Json::Value* at = &document;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    Json::Value* child = Child(*at, names[i]);
    if (child == nullptr) {
      if (!create) return Status::Ok();
      child = &((*at)[names[i]] = Json::Value(Json::objectValue));
    }
    if (!child->isObject()) {
      if (!create) return Status::Ok();
      return BadUpdate("member " + ShownPath(names[i]) + " on the path is not an object");
    }
    at = child;
  }
  *parent = at;
  return Status::Ok();
}

std::string PathText(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += '.';
    text += names[i];
  }
  return text;
}

Status NotAnArray(const std::vector<std::string>& names) {
  return BadUpdate("member " + ShownPath(PathText(names)) + " is not an array");
}

}  // namespace

Status ApplyOperation(Json::Value& document, const FieldOperation& operation) {
  if (!document.isObject()) return BadUpdate("the item's value is not an object");
  const std::string& last = operation.names.back();
  const bool creates =
      operation.op == UpdateOperator::kSet || operation.op == UpdateOperator::kPush;
  Json::Value* parent = nullptr;
  Status found = Parent(document, operation.names, creates, &parent);
  if (!found.ok() || parent == nullptr) return found;  // nothing there to unset or pull from

  switch (operation.op) {
    case UpdateOperator::kSet:
      (*parent)[last] = operation.new_value;
      return Status::Ok();
    case UpdateOperator::kUnset:
      // By begin and end: the overload taking a std::string stops at a zero byte.
      parent->removeMember(last.data(), last.data() + last.size(), nullptr);
      return Status::Ok();
    case UpdateOperator::kPush: {
      Json::Value* array = Child(*parent, last);
      if (array == nullptr) array = &((*parent)[last] = Json::Value(Json::arrayValue));
      if (!array->isArray()) return NotAnArray(operation.names);
      array->append(operation.new_value);
      return Status::Ok();
    }
    case UpdateOperator::kPull: {
      Json::Value* array = Child(*parent, last);
      if (array == nullptr) return Status::Ok();
      if (!array->isArray()) return NotAnArray(operation.names);
      Json::Value kept(Json::arrayValue);
      for (const Json::Value& element : *array) {
        if (!(element.isString() && element.asString() == operation.new_value))
          kept.append(element);
      }
      array->swap(kept);
      return Status::Ok();
    }
  }
  return BadUpdate("unknown operator");
}

}  // namespace dvksvc
