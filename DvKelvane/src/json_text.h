// The manager's own JSON reading and writing: documents that a person gives on the command
// line, and the documents and results that it prints.
#ifndef DVKELVANE_JSON_TEXT_H
#define DVKELVANE_JSON_TEXT_H

#include <string>

#include <json/value.h>

namespace dvkelvane {

// Parses text as leniently as the library does (comments allowed, any value at the top);
// false when it is not JSON, with the parser's errors and where they are in *error when
// error is not null ("Line 1, Column 6: Missing ',' or '}' in object declaration").
bool ParseDocument(const std::string& text, Json::Value& value, std::string* error = nullptr);

// Indented by two blanks, UTF-8 left as it is, no line break at the end.
std::string PrettyJson(const Json::Value& value);

// One line, no white space.
std::string CompactJson(const Json::Value& value);

// value parsed from text when it is JSON, else text itself as a JSON string: stored values
// come back as JSON text, and --json output nests them as documents.
Json::Value DocumentOrText(const std::string& text);

}  // namespace dvkelvane

#endif  // DVKELVANE_JSON_TEXT_H
