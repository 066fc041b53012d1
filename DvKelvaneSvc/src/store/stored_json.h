// The compact form of everything that the service stores and sends: the wire's compact form
// with zero bytes kept as \u0000, so that a string holding one is stored and returned whole
// and no zero byte goes on the wire. (The library's request form ends a string there.)
#ifndef DVKELVANESVC_STORE_STORED_JSON_H
#define DVKELVANESVC_STORE_STORED_JSON_H

#include <json/value.h>

#include <string>

#include "sdswire/compact_json.h"

namespace dvksvc {

inline std::string ToStoredJson(const Json::Value& value) {
  return sdswire::ToCompactJson(value, sdswire::ZeroByte::kEscaped);
}

inline void AppendStoredString(const std::string& text, std::string& out) {
  sdswire::AppendCompactString(text.data(), text.data() + text.size(), out,
                               sdswire::ZeroByte::kEscaped);
}

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_STORED_JSON_H
