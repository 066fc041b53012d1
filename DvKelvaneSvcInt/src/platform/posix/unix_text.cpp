/*
 * Text leaving for the system is encoded here unit by unit, surrogates paired first; text coming
 * in goes through ConvertUtf8ToUtf16 twice, once for the length and once for the units.
 */
#include "platform/posix/unix_text.h"

#include <cstdint>

#include "platform/text_conversion.h"

namespace DRVL_SDS {
namespace platform {
namespace posix {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects no surrogates, which ToUtf8 has already paired or replaced. U+20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string ToUtf8(const DvWString& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = static_cast<std::uint16_t>(text[i]);
    // A high surrogate without a low one after it falls through to the replacement, and the next
    // unit is then examined on its own.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const char32_t low = static_cast<std::uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        ++i;
        continue;
      }
    }
    AppendUtf8(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit, out);
  }
  return out;
}

DvWString FromUtf8(std::string_view text) {
  const std::string terminated(text.substr(0, text.find('\0')));
  const int units = ConvertUtf8ToUtf16(terminated.c_str(), nullptr, 0);
  // 1 is the zero of an empty text and 0 a failed conversion; the caller gets an empty string for
  // both.
  if (units <= 1) return DvWString();
  DvWString out(static_cast<std::size_t>(units), DvWChar());
  ConvertUtf8ToUtf16(terminated.c_str(), &out[0], units);
  out.resize(static_cast<std::size_t>(units) - 1);  // the terminating zero
  return out;
}

}  // namespace posix
}  // namespace platform
}  // namespace DRVL_SDS
