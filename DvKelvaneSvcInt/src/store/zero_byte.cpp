/*
 * Decides which bytes of a caller's text may travel in a request and finds zero bytes inside
 * parsed documents. TakeSentText cuts or refuses a raw text, JsonString turns the result into a
 * JSON value, and DocumentHoldsZeroByte checks a value that has already been parsed.
 */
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

bool TakeSentText(std::string_view text, std::string_view& sent) {
  const std::string_view::size_type zero = text.find('\0');
  if (zero == std::string_view::npos) {
    sent = text;
    return true;
  }
  // "k\0\0" has its first zero at 1 and nothing else after it, so "k" is sent; "a\0b" is refused
  // because of the "b".
  if (text.find_first_not_of('\0', zero) != std::string_view::npos) return false;
  sent = text.substr(0, zero);
  return true;
}

Json::Value JsonString(std::string_view text) {
  if (text.empty()) return Json::Value("");  // a view of nothing may point nowhere
  return Json::Value(text.data(), text.data() + text.size());
}

bool DocumentHoldsZeroByte(const Json::Value& document) {
  // Holds pointers into document, not copies.
  std::vector<const Json::Value*> pending{&document};
  while (!pending.empty()) {
    const Json::Value& value = *pending.back();
    pending.pop_back();
    if (value.isString()) {
      const char* begin = nullptr;
      const char* end = nullptr;
      // The begin and end pointers show the whole string; reading it as a C string would stop at
      // the very byte looked for.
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
