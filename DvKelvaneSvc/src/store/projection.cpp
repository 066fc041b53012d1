/*
 * Reads the requested paths once, then applies them to one document after another. FromJson keeps
 * each path as text and split into names; Apply walks the names and uses the text as the member
 * name in the result.
 */
#include "store/projection.h"

#include "store/member_path.h"
#include "store/request_limits.h"

namespace dvksvc {
namespace {

bool SelectsPath(const Json::Value& value) {
  if (value.isString()) return value.asString() == "1";
  if (value.isBool()) return value.asBool();
  // jsoncpp's isInt also takes a real without a fraction, so 1.0 selects and 1.5 does not. These
  // tests come first because asInt64 throws on an object or array.
  return (value.isInt() || value.isUInt()) && value.asInt64() == 1;
}

}  // namespace

Status Projection::FromJson(const Json::Value& projection, Projection& out) {
  if (!projection.isObject()) {
    return Status::Error(ErrorCode::kBadRequest, "\"_PROJECTION\" is not an object");
  }
  if (projection.size() > kMaxMembers) {
    return Status::Error(ErrorCode::kBadRequest,
                         "\"_PROJECTION\" has " + std::to_string(projection.size()) +
                             " members; at most " + std::to_string(kMaxMembers) + " are served");
  }
  out = Projection();
  for (Json::Value::const_iterator it = projection.begin(); it != projection.end(); ++it) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    std::string path(begin, end);
    if (!SelectsPath(*it)) {
      return Status::Error(ErrorCode::kBadRequest,
                           "projection of " + ShownPath(path) + " is not \"1\", 1 or true");
    }
    Status status = CheckPathMembers(path, ErrorCode::kBadRequest);
    if (!status.ok()) return status;
    std::vector<std::string> names = SplitPath(path);
    out.paths_.push_back({std::move(path), std::move(names)});
  }
  return Status::Ok();
}

Json::Value Projection::Apply(const Json::Value& document) const {
  Json::Value projected(Json::objectValue);
  std::vector<const Json::Value*> found;
  for (const Path& path : paths_) {
    found.clear();
    CollectAtPath(document, path.names, found);
    if (found.empty()) continue;
    // This creates the member, so it must follow the empty check. The dotted text stays one flat
    // name: "a.b" on {"a":[{"b":1},{"b":2}]} gives {"a.b":[1,2]}.
    Json::Value& values = projected[path.text];
    values = Json::Value(Json::arrayValue);
    for (const Json::Value* value : found) values.append(*value);
  }
  return projected;
}

}  // namespace dvksvc
