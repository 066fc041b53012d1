// Win32 error codes as text.
#ifndef DVKELVANESVC_PLATFORM_WIN32_TEXT_H
#define DVKELVANESVC_PLATFORM_WIN32_TEXT_H

#include <string>

namespace dvksvc {

// The message of a Win32 error code, with the code.
std::string Win32ErrorText(unsigned long code);

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_WIN32_TEXT_H
