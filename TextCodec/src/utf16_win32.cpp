// The conversion on Windows: the system's own, with no flags, so that ill-formed input
// becomes U+FFFD instead of failing the call.
#include <windows.h>

#include <climits>

#include "textcodec/utf16.h"

namespace textcodec {

Utf16String Utf8ToUtf16(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return Utf16String();
  const int length = static_cast<int>(utf8.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (units <= 0) return Utf16String();
  Utf16String wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], units);
  return wide;
}

std::string Utf16ToUtf8(Utf16View utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return std::string();
  const int length = static_cast<int>(utf16.size());
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, &narrow[0], bytes, nullptr, nullptr);
  return narrow;
}

}  // namespace textcodec
