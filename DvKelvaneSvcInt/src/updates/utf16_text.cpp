/*
 * Converts text between zero-terminated UTF-16 and UTF-8. On the way out, surrogates are first
 * resolved to a code point, which AppendCodePoint then writes as one to four bytes; the way back
 * is left to the platform's conversion, called once for the size and once for the text.
 */
#include "updates/utf16_text.h"

#include "platform/text_conversion.h"
#include "updates/update_details.h"

namespace DRVL_SDS {
namespace updates {
namespace {

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Expects a code point up to 0x10FFFF that is no surrogate, which the caller ensures. U+00E9 takes
// the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendCodePoint(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

void AppendUtf16AsUtf8(const DvWChar* text, std::string& out) {
  if (text == nullptr) return;
  for (const DvWChar* p = text; *p != 0; ++p) {
    char32_t code = static_cast<char16_t>(*p);
    const char32_t next = static_cast<char16_t>(p[1]);  // the terminating zero at worst
    if (IsHighSurrogate(code) && IsLowSurrogate(next)) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of p skips the low
      // half, which would otherwise be read again as unpaired.
      code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
      ++p;
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
      code = 0xFFFD;
    }
    AppendCodePoint(code, out);
  }
}

DvWString Utf8ToUtf16(const std::string& text) {
  if (text.empty()) return DvWString();
  // First the length, terminating zero counted, then the conversion itself.
  const int units = platform::ConvertUtf8ToUtf16(text.c_str(), nullptr, 0);
  if (units <= 0) return DvWString();
  DvWString converted(static_cast<std::size_t>(units), DvWChar());
  platform::ConvertUtf8ToUtf16(text.c_str(), &converted[0], units);
  // Drops the terminating zero that units counted: "ab" is converted into three units and cut to
  // two.
  converted.resize(std::char_traits<DvWChar>::length(converted.c_str()));
  return converted;
}

}  // namespace updates
}  // namespace DRVL_SDS
