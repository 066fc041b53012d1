#include "sdswire/json_read.h"

#include <json/reader.h>

#include <stdexcept>

namespace sdswire {

const char* const kNotConvertibleToString = "Type is not convertible to string";

bool ParseJson(const std::string& text, Json::Value& root) {
  root = Json::Value();
  Json::Reader reader;
  bool ok = false;
  try {
    ok = reader.parse(text, root, true);
  } catch (const Json::Exception&) {
    ok = false;  // nesting beyond the reader's stack limit
  }
  if (!ok) root = Json::Value();
  return ok;
}

const Json::Value& Member(const Json::Value& value, const char* name) {
  static const Json::Value kNull;
  if (!value.isObject()) return kNull;
  const Json::Value* found = value.find(name, name + std::char_traits<char>::length(name));
  return found != nullptr ? *found : kNull;
}

std::string ReadText(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return std::string();
    case Json::booleanValue:
      return value.asBool() ? "true" : "false";
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      return std::string(begin, end);
    }
    default:
      throw std::runtime_error(kNotConvertibleToString);
  }
}

}  // namespace sdswire
