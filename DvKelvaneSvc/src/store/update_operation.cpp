#include "store/update_operation.h"

#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "store/member_path.h"
#include "store/request_limits.h"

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

// The strings that the pulls of one pass take out of one array.
using PulledStrings = std::set<std::string, std::less<>>;

bool IsPulled(const Json::Value& element, const PulledStrings& pulled) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!element.isString() || !element.getString(&begin, &end)) return false;
  return pulled.count(std::string_view(begin, static_cast<std::size_t>(end - begin))) != 0;
}

// Takes the pulled strings out of array in place: the kept elements move down, in order,
// and nothing is copied.
void RemovePulled(Json::Value& array, const PulledStrings& pulled) {
  Json::ArrayIndex kept = 0;
  auto write = array.begin();
  for (auto read = array.begin(); read != array.end(); ++read) {
    if (IsPulled(*read, pulled)) continue;
    if (write != read) write->swap(*read);
    ++write;
    ++kept;
  }
  array.resize(kept);
}

Status Pull(Json::Value& document, const std::vector<std::string>& names,
            const PulledStrings& pulled, std::size_t& elements_left) {
  Json::Value* parent = nullptr;
  Status found = Parent(document, names, false, &parent);
  if (!found.ok() || parent == nullptr) return found;  // nothing there to pull from
  Json::Value* array = Child(*parent, names.back());
  if (array == nullptr) return Status::Ok();
  if (!array->isArray()) return NotAnArray(names);
  if (array->size() > elements_left) {
    return BadUpdate("the pulls of the request would look at more than " +
                     std::to_string(kMaxTouchedElements) +
                     " array elements, the most served in one request");
  }
  elements_left -= array->size();
  RemovePulled(*array, pulled);
  return Status::Ok();
}

// Set, unset or push.
Status ApplyOther(Json::Value& document, const FieldOperation& operation) {
  const std::string& last = operation.names.back();
  const bool creates =
      operation.op == UpdateOperator::kSet || operation.op == UpdateOperator::kPush;
  Json::Value* parent = nullptr;
  Status found = Parent(document, operation.names, creates, &parent);
  if (!found.ok() || parent == nullptr) return found;  // nothing there to unset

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
    case UpdateOperator::kPull:
      break;
  }
  return BadUpdate("unknown operator");
}

}  // namespace

Status ApplyOperations(Json::Value& document, const std::vector<FieldOperation>& operations,
                       std::size_t& elements_left) {
  if (operations.empty()) return Status::Ok();
  if (!document.isObject()) return BadUpdate("the item's value is not an object");
  std::size_t i = 0;
  while (i < operations.size()) {
    if (operations[i].op != UpdateOperator::kPull) {
      Status applied = ApplyOther(document, operations[i]);
      if (!applied.ok()) return applied;
      ++i;
      continue;
    }
    std::map<std::vector<std::string>, PulledStrings> pulls;
    for (; i < operations.size() && operations[i].op == UpdateOperator::kPull; ++i) {
      pulls[operations[i].names].insert(operations[i].new_value);
    }
    for (const auto& pull : pulls) {
      Status applied = Pull(document, pull.first, pull.second, elements_left);
      if (!applied.ok()) return applied;
    }
  }
  return Status::Ok();
}

Status ApplyOperation(Json::Value& document, const FieldOperation& operation) {
  std::size_t unbounded = std::numeric_limits<std::size_t>::max();
  return ApplyOperations(document, {operation}, unbounded);
}

}  // namespace dvksvc
