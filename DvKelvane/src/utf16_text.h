// Conversions between the manager's UTF-8 texts and the library's 16-bit (UTF-16) texts.
#ifndef DVKELVANE_UTF16_TEXT_H
#define DVKELVANE_UTF16_TEXT_H

#include <string>

#include "DvKelvaneSvcInt.h"

namespace dvkelvane {

// Decodes UTF-8; every ill-formed sequence (stray continuation byte, truncated or overlong
// sequence, encoded surrogate, value past U+10FFFF) becomes one U+FFFD.
DRVL_SDS::DvWString Utf8ToUtf16(const std::string& text);

// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const DRVL_SDS::DvWString& text);

}  // namespace dvkelvane

#endif  // DVKELVANE_UTF16_TEXT_H
