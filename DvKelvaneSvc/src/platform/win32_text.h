// UTF-8 and UTF-16 texts at the Win32 edge.
#ifndef DVKELVANESVC_PLATFORM_WIN32_TEXT_H
#define DVKELVANESVC_PLATFORM_WIN32_TEXT_H

#include <string>

namespace dvksvc {

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
// The message of a Win32 error code, with the code.
std::string Win32ErrorText(unsigned long code);

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_WIN32_TEXT_H
