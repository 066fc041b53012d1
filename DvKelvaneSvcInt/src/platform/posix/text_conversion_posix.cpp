#include <climits>
#include <cstddef>

#include "platform/text_conversion.h"

namespace DRVL_SDS {
namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character that starts at s, which is not the terminating zero, and moves s
// past it. An ill-formed sequence gives U+FFFD and moves s past its maximal subpart: the
// lead byte and the continuation bytes that fit it, stopping before the first that does
// not (the terminating zero never does).
char32_t DecodeOne(const unsigned char*& s) {
  const unsigned char lead = *s++;
  if (lead < 0x80) return lead;
  int trail = 0;
  char32_t code = 0;
  // The range of the byte after the lead; it excludes overlong forms, encoded surrogates
  // and code points past U+10FFFF. Later continuation bytes range over 80..BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacement;  // a continuation byte, C0, C1 or F5..FF
  }
  for (int i = 0; i < trail; ++i) {
    const unsigned char next = *s;
    if (next < low || next > high) return kReplacement;
    code = (code << 6) | (next & 0x3F);
    ++s;
    low = 0x80;
    high = 0xBF;
  }
  return code;
}

}  // namespace

int ConvertUtf8ToUtf16(const char* text, DvWChar* out, int outUnits) {
  if (text == nullptr || outUnits < 0) return 0;
  const bool query = out == nullptr || outUnits == 0;
  const std::size_t room = query ? 0 : static_cast<std::size_t>(outUnits);
  std::size_t count = 0;
  auto put = [&](char32_t unit) {
    if (count < room) out[count] = static_cast<DvWChar>(unit);
    ++count;
  };
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (*s != 0) {
    const char32_t code = DecodeOne(s);
    if (code > 0xFFFF) {
      put(0xD800 + ((code - 0x10000) >> 10));
      put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put(code);
    }
  }
  put(0);
  if (count > static_cast<std::size_t>(INT_MAX)) return 0;
  if (!query && count > room) return 0;
  return static_cast<int>(count);
}

}  // namespace platform
}  // namespace DRVL_SDS
