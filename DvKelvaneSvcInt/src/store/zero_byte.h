// Zero bytes in the caller's texts. The compact form of a request ends a string at its
// first zero byte, so a text whose zero bytes all stand at its end is sent as the bytes
// before them: "k" and the terminating zero of a fixed buffer name the key "k", as the
// caller meant. A zero byte with any other byte after it would cut that byte off and could
// name another item ("a\0b" deleting "a"), so every operation refuses such a text before
// it builds anything.
//
// A text that the library parses (a query, a projection, an asset's document) is not what
// travels: its parsed value is, in the library's own compact form. There only the zero
// bytes that the parse puts into a string or a member name count (a "\u0000", or a zero
// byte between the quotes); one after the value or inside a comment changes nothing that is
// sent.
#ifndef DVKELVANESVCINT_STORE_ZERO_BYTE_H
#define DVKELVANESVCINT_STORE_ZERO_BYTE_H

#include <json/value.h>

#include <string_view>

namespace DRVL_SDS {
namespace store {

// The bytes of text that a request carries, in sent: text up to its first zero byte. False,
// with sent untouched, when a byte other than zero follows that zero byte.
bool TakeSentText(std::string_view text, std::string_view& sent);

// A JSON string of exactly the bytes of text.
Json::Value JsonString(std::string_view text);

// True when a string or a member name anywhere in document holds a zero byte, as a parsed
// "\u0000" does. Walks the document without recursion, whatever its depth.
bool DocumentHoldsZeroByte(const Json::Value& document);

}  // namespace store
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_STORE_ZERO_BYTE_H
