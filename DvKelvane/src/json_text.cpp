#include "json_text.h"

#include <memory>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

namespace dvkelvane {
namespace {

std::string Write(const Json::Value& value, const char* indentation) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = indentation;
  builder["emitUTF8"] = true;
  builder["enableYAMLCompatibility"] = true;
  builder["commentStyle"] = "None";
  return Json::writeString(builder, value);
}

}  // namespace

bool ParseDocument(const std::string& text, Json::Value& value) {
  Json::Reader reader;
  Json::Value parsed;
  if (text.empty() || !reader.parse(text, parsed, true)) return false;
  value = parsed;
  return true;
}

std::string PrettyJson(const Json::Value& value) { return Write(value, "  "); }

std::string CompactJson(const Json::Value& value) { return Write(value, ""); }

Json::Value DocumentOrText(const std::string& text) {
  Json::Value parsed;
  if (ParseDocument(text, parsed)) return parsed;
  return Json::Value(text);
}

}  // namespace dvkelvane
