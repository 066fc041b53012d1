// Text conversion at the platform edge, between the UTF-16 texts of the interface and the
// UTF-8 texts of stored documents and of the system. The conversion itself is the shared
// one of TextCodec (the system's on Windows).
#ifndef DVKELVANESVCINT_PLATFORM_TEXT_CONVERSION_H
#define DVKELVANESVCINT_PLATFORM_TEXT_CONVERSION_H

#include <string>
#include <string_view>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace platform {

// Converts the zero-terminated UTF-8 text, its terminating zero included, to UTF-16, as
// MultiByteToWideChar(CP_UTF8, 0, text, -1, out, outUnits) does on Windows.
// - With out null or outUnits 0, writes nothing and returns the number of units the
//   conversion needs, the terminating zero counted (so at least 1).
// - Otherwise writes the units, the zero last, into out and returns their number; returns 0
//   when that is more than outUnits, and out's content is then unspecified.
// - A negative outUnits returns 0.
// - Ill-formed input does not fail: each maximal subpart of an ill-formed sequence (a lone
//   or truncated lead byte with the continuation bytes that fit it, a stray continuation
//   byte, a byte that never starts a character) becomes one U+FFFD. Characters above
//   U+FFFF become surrogate pairs.
// - A null text, or a conversion longer than an int can count, returns 0.
int ConvertUtf8ToUtf16(const char* text, DvWChar* out, int outUnits);

// Converts text up to its first zero byte from UTF-8 to UTF-16 as ConvertUtf8ToUtf16 does.
DvWString Utf8ToUtf16(std::string_view text);

// Appends the zero-terminated UTF-16 text as UTF-8 to out; a null text appends nothing.
// A surrogate pair gives its character; an unpaired surrogate gives U+FFFD.
void AppendUtf16AsUtf8(const DvWChar* text, std::string& out);

}  // namespace platform
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PLATFORM_TEXT_CONVERSION_H
