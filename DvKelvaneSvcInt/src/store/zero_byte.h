// The compact form of a request ends a string at its first zero byte, so a text that holds
// one would reach the service cut short and could name another item ("a\0b" deleting "a").
// Every operation refuses such a text before it builds anything; these are its tests.
#ifndef DVKELVANESVCINT_STORE_ZERO_BYTE_H
#define DVKELVANESVCINT_STORE_ZERO_BYTE_H

#include <json/value.h>

#include <initializer_list>
#include <string>

namespace DRVL_SDS {
namespace store {

// True when one of texts holds a zero byte.
bool AnyHoldsZeroByte(std::initializer_list<const std::string*> texts);

// True when a string or a member name anywhere in document holds a zero byte, as a parsed
// "\u0000" does. Walks the document without recursion, whatever its depth.
bool DocumentHoldsZeroByte(const Json::Value& document);

}  // namespace store
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_STORE_ZERO_BYTE_H
