#include "store/member_path.h"

namespace dvksvc {
namespace {

const Json::Value* Child(const Json::Value& value, const std::string& name) {
  if (!value.isObject()) return nullptr;
  return value.find(name.data(), name.data() + name.size());
}

void Collect(const Json::Value& value, const std::vector<std::string>& names, std::size_t step,
             std::vector<const Json::Value*>& found) {
  if (step == names.size()) {
    found.push_back(&value);
    return;
  }
  if (value.isArray()) {
    for (const Json::Value& element : value) Collect(element, names, step, found);
    return;
  }
  if (const Json::Value* child = Child(value, names[step])) Collect(*child, names, step + 1, found);
}

}  // namespace

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = path.find('.', start);
    if (dot == std::string::npos) {
      names.push_back(path.substr(start));
      return names;
    }
    names.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
}

const Json::Value* FindAtPath(const Json::Value& document, const std::vector<std::string>& names) {
  const Json::Value* at = &document;
  for (const std::string& name : names) {
    at = Child(*at, name);
    if (at == nullptr) return nullptr;
  }
  return at;
}

void CollectAtPath(const Json::Value& document, const std::vector<std::string>& names,
                   std::vector<const Json::Value*>& found) {
  // The document itself is the item's value, not a member: an array at the top is walked too.
  Collect(document, names, 0, found);
}

}  // namespace dvksvc
