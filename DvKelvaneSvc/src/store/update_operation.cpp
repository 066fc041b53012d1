#include "store/update_operation.h"

namespace dvksvc {
namespace {

Json::Value* Child(Json::Value& object, const std::string& name) {
  return object.find(name.data(), name.data() + name.size()) != nullptr ? &object[name] : nullptr;
}

// The object that holds the path's last member, made on the way when create is set; null
// when a step is missing (and not to be made) or is not an object.
Json::Value* Parent(Json::Value& document, const std::vector<std::string>& names, bool create,
                    std::string& error) {
  Json::Value* at = &document;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    Json::Value* child = Child(*at, names[i]);
    if (child == nullptr) {
      if (!create) return nullptr;
      child = &((*at)[names[i]] = Json::Value(Json::objectValue));
    }
    if (!child->isObject()) {
      if (create) error = "member \"" + names[i] + "\" on the path is not an object";
      return nullptr;
    }
    at = child;
  }
  return at;
}

std::string PathText(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += '.';
    text += names[i];
  }
  return text;
}

}  // namespace

bool ApplyOperation(Json::Value& document, const FieldOperation& operation, std::string& error) {
  if (!document.isObject()) {
    error = "the item's value is not an object";
    return false;
  }
  error.clear();
  const std::string& last = operation.names.back();
  const bool creates =
      operation.op == UpdateOperator::kSet || operation.op == UpdateOperator::kPush;
  Json::Value* parent = Parent(document, operation.names, creates, error);
  if (parent == nullptr) return error.empty();  // nothing there to unset or pull from

  switch (operation.op) {
    case UpdateOperator::kSet:
      (*parent)[last] = operation.new_value;
      return true;
    case UpdateOperator::kUnset:
      parent->removeMember(last);
      return true;
    case UpdateOperator::kPush: {
      Json::Value* array = Child(*parent, last);
      if (array == nullptr) array = &((*parent)[last] = Json::Value(Json::arrayValue));
      if (!array->isArray()) {
        error = "member \"" + PathText(operation.names) + "\" is not an array";
        return false;
      }
      array->append(operation.new_value);
      return true;
    }
    case UpdateOperator::kPull: {
      Json::Value* array = Child(*parent, last);
      if (array == nullptr) return true;
      if (!array->isArray()) {
        error = "member \"" + PathText(operation.names) + "\" is not an array";
        return false;
      }
      Json::Value kept(Json::arrayValue);
      for (const Json::Value& element : *array) {
        if (!(element.isString() && element.asString() == operation.new_value))
          kept.append(element);
      }
      array->swap(kept);
      return true;
    }
  }
  return false;
}

}  // namespace dvksvc
