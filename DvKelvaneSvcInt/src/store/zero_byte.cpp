#include "store/zero_byte.h"

#include <vector>

namespace DRVL_SDS {
namespace store {
namespace {

bool HoldsZeroByte(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    if (*p == '\0') return true;
  }
  return false;
}

}  // namespace

bool AnyHoldsZeroByte(std::initializer_list<const std::string*> texts) {
  for (const std::string* text : texts) {
    if (text->find('\0') != std::string::npos) return true;
  }
  return false;
}

bool DocumentHoldsZeroByte(const Json::Value& document) {
  std::vector<const Json::Value*> pending{&document};
  while (!pending.empty()) {
    const Json::Value& value = *pending.back();
    pending.pop_back();
    if (value.isString()) {
      const char* begin = nullptr;
      const char* end = nullptr;
      if (value.getString(&begin, &end) && HoldsZeroByte(begin, end)) return true;
    } else if (value.isObject()) {
      for (auto member = value.begin(); member != value.end(); ++member) {
        const char* name_end = nullptr;
        const char* name = member.memberName(&name_end);
        if (HoldsZeroByte(name, name_end)) return true;
        pending.push_back(&*member);
      }
    } else if (value.isArray()) {
      for (const Json::Value& element : value) pending.push_back(&element);
    }
  }
  return false;
}

}  // namespace store
}  // namespace DRVL_SDS
