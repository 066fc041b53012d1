// Reading JSON texts and documents the way both ends of the SDS-V1 wire agree on.
#ifndef SDSWIRE_JSON_READ_H
#define SDSWIRE_JSON_READ_H

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace sdswire {

// Parses text with JsonCpp's Reader in its default mode (comments allowed and collected,
// any value accepted at the top level, text after one complete value ignored). Returns
// true when it parsed; on false, root is null. Nesting too deep for the reader is a
// failed parse, not an exception.
bool ParseJson(const std::string& text, Json::Value& root);

// True when the arrays and objects of the first JSON value in text nest deeper than limit
// ("5" nests 0 deep, "[]" 1, [{"a":[]}] 3). Counts brackets outside strings and comments
// as JsonCpp's Reader meets them, without recursion and without building anything. Stops
// where the first value ends, and at a malformed comment, after which the Reader may read
// on: a bound on the Reader's recursion for well-formed text, not a measure of every tree.
bool NestsDeeperThan(std::string_view text, std::size_t limit);

enum class ParseOutcome { kParsed, kNotJson, kTooDeep };

// ParseJson for texts from outside: a text that nests deeper than max_nesting is refused
// (kTooDeep, root null): by NestsDeeperThan before the recursive reader sees it, and by
// the depth of the tree that the reader built.
ParseOutcome ParseJsonNestedAtMost(const std::string& text, std::size_t max_nesting,
                                   Json::Value& root);

// The member name of value, or null when value is not an object or lacks the member.
// Never throws, whatever the type of value.
const Json::Value& Member(const Json::Value& value, const char* name);

// A value read as text: a string gives its bytes, null gives "", a boolean "true" or
// "false". A number, an array or an object throws std::runtime_error with the message
// "Type is not convertible to string".
std::string ReadText(const Json::Value& value);

// The message of the error that ReadText throws.
extern const char* const kNotConvertibleToString;

}  // namespace sdswire

#endif  // SDSWIRE_JSON_READ_H
