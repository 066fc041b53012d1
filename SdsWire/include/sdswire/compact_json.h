// The compact JSON form that both ends of the SDS-V1 wire write.
//
// Rules, value by value:
// - null, true, false as themselves;
// - integers that fit 32 bits (signed or unsigned) in decimal; wider integers as reals;
// - reals as "%#.16g" with trailing zeros after the point cut back to one ("2.0", "1.5",
//   "0.1"); a form with an exponent stays as it is; a whole number that fills all sixteen
//   digits gets ".0" ("1000000000000000.0"); infinities as 1e+9999 / -1e+9999, NaN as null;
// - strings in double quotes; quote and backslash escaped, \b \f \n \r \t, other bytes
//   below 0x20 as \u00XX in upper-case hex, every other byte (0x7F and all of 0x80..0xFF
//   included) unchanged, the slash unescaped; a zero byte ends the string in the library's
//   request form (ZeroByte::kEndsString) and is written as \u0000 in the service's stored
//   values and replies (ZeroByte::kEscaped);
// - arrays and objects without white space, object members in ascending byte order.
// No line feed is written at the end, and no zero byte anywhere. The writer walks the value
// with a stack of its own, so any depth of nesting costs heap, not the thread's stack.
#ifndef SDSWIRE_COMPACT_JSON_H
#define SDSWIRE_COMPACT_JSON_H

#include <json/value.h>

#include <string>

namespace sdswire {

// What a zero byte inside a string (or a member name) becomes.
enum class ZeroByte {
  kEndsString,  // the string ends there: the library's request form
  kEscaped,     // \u0000, and the string goes on: nothing stored is cut
};

// Appends the compact form of value to out.
void AppendCompactJson(const Json::Value& value, std::string& out,
                       ZeroByte zero = ZeroByte::kEndsString);

// Returns the compact form of value.
std::string ToCompactJson(const Json::Value& value, ZeroByte zero = ZeroByte::kEndsString);

// Appends the compact form of the real number d to out.
void AppendCompactReal(double d, std::string& out);

// Appends text as a compact JSON string (quotes included).
void AppendCompactString(const char* begin, const char* end, std::string& out,
                         ZeroByte zero = ZeroByte::kEndsString);

}  // namespace sdswire

#endif  // SDSWIRE_COMPACT_JSON_H
