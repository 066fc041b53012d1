/*
 * Reads JSON with jsoncpp and writes it on one line or indented. The indented form is a recursion
 * that hands scalars, member names and empty containers to the same compact writer, so both forms
 * escape text alike. Parser errors are folded into one line for the caller.
 */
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
  const bool is_object = value.isObject();
  if ((!is_object && !value.isArray()) || value.empty()) {
    out += Write(value, "");
    return;
  }
  const std::string inner = indent + "  ";
  out += is_object ? "{\n" : "[\n";
  // Arrays leave names empty and are indexed by i alone.
  const std::vector<std::string> names =
      is_object ? value.getMemberNames() : std::vector<std::string>();
  const Json::ArrayIndex count = value.size();
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    out += inner;
    if (is_object) {
      // The name is written as a JSON string, so quotes and control characters in it come out
      // escaped.
      out += Write(Json::Value(names[i]), "") + ": ";
      WritePretty(value[names[i]], inner, out);
    } else {
      WritePretty(value[i], inner, out);
    }
    out += i + 1 < count ? ",\n" : "\n";
  }
  out += indent + (is_object ? "}" : "]");
}

// The reader's messages, "* Line 1, Column 6\n  Missing ...\n" for each error, on one
// line: "Line 1, Column 6: Missing ...", errors separated by "; ".
std::string OneLine(const std::string& messages) {
  std::istringstream in(messages);
  std::string joined;
  for (std::string line; std::getline(in, line);) {
    const std::size_t start = line.find_first_not_of(" ");
    if (start == std::string::npos) continue;
    // Only a line that opens an error starts with "* "; the indented line after it is its
    // explanation, which is why it is joined with ": ".
    const bool position = line.compare(start, 2, "* ") == 0;
    if (!joined.empty()) joined += position ? "; " : ": ";
    joined += line.substr(start + (position ? 2 : 0));
  }
  return joined;
}

}  // namespace

bool ParseDocument(const std::string& text, Json::Value& value, std::string* error) {
  Json::Reader reader;
  // Parsed into a local first, so a failed parse leaves the caller's value as it was. Empty text
  // is turned down before the parser runs, and *error then keeps its old content.
  Json::Value parsed;
  if (text.empty()) return false;
  if (!reader.parse(text, parsed, true)) {
    if (error != nullptr) *error = OneLine(reader.getFormattedErrorMessages());
    return false;
  }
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
