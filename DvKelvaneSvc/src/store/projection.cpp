#include "store/projection.h"

#include "store/member_path.h"

namespace dvksvc {
namespace {

bool SelectsPath(const Json::Value& value) {
  if (value.isString()) return value.asString() == "1";
  if (value.isBool()) return value.asBool();
  return (value.isInt() || value.isUInt()) && value.asInt64() == 1;
}

}  // namespace

bool Projection::FromJson(const Json::Value& projection, Projection& out, std::string& error) {
  if (!projection.isObject()) {
    error = "\"_PROJECTION\" is not an object";
    return false;
  }
  out = Projection();
  for (Json::Value::const_iterator it = projection.begin(); it != projection.end(); ++it) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    std::string path(begin, end);
    if (!SelectsPath(*it)) {
      error = "projection of \"" + path + "\" is not \"1\", 1 or true";
      return false;
    }
    std::vector<std::string> names = SplitPath(path);
    out.paths_.push_back({std::move(path), std::move(names)});
  }
  return true;
}

Json::Value Projection::Apply(const Json::Value& document) const {
  Json::Value projected(Json::objectValue);
  std::vector<const Json::Value*> found;
  for (const Path& path : paths_) {
    found.clear();
    CollectAtPath(document, path.names, found);
    if (found.empty()) continue;
    Json::Value& values = projected[path.text];
    values = Json::Value(Json::arrayValue);
    for (const Json::Value* value : found) values.append(*value);
  }
  return projected;
}

}  // namespace dvksvc
