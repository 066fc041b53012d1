// The one conversion between UTF-8 and UTF-16 for every program here: the client library
// (behind its platform edge), the manager and the service. The build picks one
// implementation: on Windows the system's (MultiByteToWideChar and WideCharToMultiByte with
// CP_UTF8 and no flags), elsewhere utf16_portable.cpp, which follows the same rules.
#ifndef TEXTCODEC_UTF16_H
#define TEXTCODEC_UTF16_H

#include <string>
#include <string_view>

namespace textcodec {

// One UTF-16 code unit: wchar_t on Windows, char16_t elsewhere, as the library's DvWChar.
#if defined(_WIN32)
using Utf16Unit = wchar_t;
#else
using Utf16Unit = char16_t;
#endif
using Utf16String = std::basic_string<Utf16Unit>;
using Utf16View = std::basic_string_view<Utf16Unit>;

// Decodes every byte of utf8, zero bytes included. Ill-formed input does not fail: each
// maximal subpart of an ill-formed sequence (a lone or truncated lead byte with the
// continuation bytes that fit it, a stray continuation byte, a byte that never starts a
// character, the first byte of an overlong form, an encoded surrogate or a value past
// U+10FFFF) becomes one U+FFFD. Characters above U+FFFF become surrogate pairs.
//
// Windows' own conversion counts U+FFFD differently for overlong forms, encoded surrogates
// and values past U+10FFFF (one per sequence, under Wine at least); the rest agrees.
Utf16String Utf8ToUtf16(std::string_view utf8);

// Encodes every unit of utf16, zero units included; a surrogate pair gives its character,
// an unpaired surrogate gives U+FFFD.
std::string Utf16ToUtf8(Utf16View utf16);

}  // namespace textcodec

#endif  // TEXTCODEC_UTF16_H
