#include "store/member_path.h"

#include <utility>

#include "store/request_limits.h"

namespace dvksvc {
namespace {

const Json::Value* Child(const Json::Value& value, const std::string& name) {
  if (!value.isObject()) return nullptr;
  return value.find(name.data(), name.data() + name.size());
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
  // Values still to walk, each with the count of names already taken to reach it; the
  // last pushed is walked first, so elements are pushed in reverse to keep their order.
  // The document itself is the item's value, not a member: an array at the top is walked too.
  std::vector<std::pair<const Json::Value*, std::size_t>> pending{{&document, 0}};
  while (!pending.empty()) {
    const auto [value, step] = pending.back();
    pending.pop_back();
    if (step == names.size()) {
      found.push_back(value);
    } else if (value->isArray()) {
      for (Json::Value::const_iterator it = value->end(); it != value->begin();) {
        --it;
        pending.emplace_back(&*it, step);
      }
    } else if (const Json::Value* child = Child(*value, names[step])) {
      pending.emplace_back(child, step + 1);
    }
  }
}

std::size_t PathMemberCount(const std::string& path) {
  std::size_t count = 1;
  for (char c : path) count += c == '.' ? 1 : 0;
  return count;
}

Status CheckPathMembers(const std::string& path, ErrorCode code) {
  const std::size_t members = PathMemberCount(path);
  if (members <= kMaxPathMembers) return Status::Ok();
  return Status::Error(code, "path " + ShownPath(path) + " has " + std::to_string(members) +
                                 " member names; at most " + std::to_string(kMaxPathMembers) +
                                 " are served");
}

std::string ShownPath(const std::string& path) {
  constexpr std::size_t kShown = 60;
  if (path.size() <= kShown) return '"' + path + '"';
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) --cut;
  return '"' + path.substr(0, cut) + "...\"";
}

}  // namespace dvksvc
