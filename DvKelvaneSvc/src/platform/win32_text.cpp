/*
 * Turns a Win32 error code into one line of UTF-8 text that begins with the number.
 */
#include "platform/win32_text.h"

#include <windows.h>

#include "textcodec/utf16.h"

namespace dvksvc {

std::string Win32ErrorText(unsigned long code) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
  // The system allocated the buffer; on failure message is still null, which LocalFree accepts.
  // Only the number is returned then.
  LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return "error " + std::to_string(code) +
         (text.empty() ? "" : ": " + textcodec::Utf16ToUtf8(text));
}

}  // namespace dvksvc
