// The conversion on every system but Windows.
#include "textcodec/utf16.h"

namespace textcodec {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the character that starts at s (s < end) and moves s past it. An ill-formed
// sequence gives U+FFFD and moves s past its maximal subpart: the lead byte and the
// continuation bytes that fit it, stopping before the first that does not.
char32_t DecodeOne(const unsigned char*& s, const unsigned char* end) {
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
    if (s == end || *s < low || *s > high) return kReplacement;
    code = (code << 6) | (*s & 0x3F);
    ++s;
    low = 0x80;
    high = 0xBF;
  }
  return code;
}

void AppendUtf16(char32_t code, Utf16String& out) {
  if (code > 0xFFFF) {
    out.push_back(static_cast<Utf16Unit>(0xD800 + ((code - 0x10000) >> 10)));
    out.push_back(static_cast<Utf16Unit>(0xDC00 + ((code - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<Utf16Unit>(code));
  }
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

Utf16String Utf8ToUtf16(std::string_view utf8) {
  Utf16String out;
  out.reserve(utf8.size());
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = s + utf8.size();
  while (s != end) AppendUtf16(DecodeOne(s, end), out);
  return out;
}

std::string Utf16ToUtf8(Utf16View utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(utf16[i]);
    if (IsHighSurrogate(unit) && i + 1 < utf16.size()) {
      const char32_t next = static_cast<char16_t>(utf16[i + 1]);
      if (IsLowSurrogate(next)) {
        AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), out);
        ++i;
        continue;
      }
    }
    AppendUtf8(IsHighSurrogate(unit) || IsLowSurrogate(unit) ? kReplacement : unit, out);
  }
  return out;
}

}  // namespace textcodec
