#include "json_text.h"

#include <memory>
#include <sstream>
#include <vector>

#include <json/reader.h>
#include <json/writer.h>

namespace dvkelvane {
namespace {

std::string Write(const Json::Value& value, const char* indentation) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = indentation;
  builder["emitUTF8"] = true;
  builder["commentStyle"] = "None";
  return Json::writeString(builder, value);
}

// Objects and arrays open on the line of their member name, one member or element a line;
// empty ones stay on one line.
void WritePretty(const Json::Value& value, const std::string& indent, std::string& out) {
  const bool isObject = value.isObject();
  if ((!isObject && !value.isArray()) || value.empty()) {
    out += Write(value, "");
    return;
  }
  const std::string inner = indent + "  ";
  out += isObject ? "{\n" : "[\n";
  const std::vector<std::string> names =
      isObject ? value.getMemberNames() : std::vector<std::string>();
  const Json::ArrayIndex count = value.size();
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    out += inner;
    if (isObject) {
      out += Write(Json::Value(names[i]), "") + ": ";
      WritePretty(value[names[i]], inner, out);
    } else {
      WritePretty(value[i], inner, out);
    }
    out += i + 1 < count ? ",\n" : "\n";
  }
  out += indent + (isObject ? "}" : "]");
}

}  // namespace

bool ParseDocument(const std::string& text, Json::Value& value) {
  Json::Reader reader;
  Json::Value parsed;
  if (text.empty() || !reader.parse(text, parsed, true)) return false;
  value = parsed;
  return true;
}

std::string PrettyJson(const Json::Value& value) {
  std::string out;
  WritePretty(value, "", out);
  return out;
}

std::string CompactJson(const Json::Value& value) { return Write(value, ""); }

Json::Value DocumentOrText(const std::string& text) {
  Json::Value parsed;
  if (ParseDocument(text, parsed)) return parsed;
  return Json::Value(text);
}

}  // namespace dvkelvane
