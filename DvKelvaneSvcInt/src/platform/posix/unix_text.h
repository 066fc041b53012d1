// The texts of the platform interface (UTF-16) as the Linux kernel takes them (UTF-8).
#ifndef DVKELVANESVCINT_PLATFORM_POSIX_UNIX_TEXT_H
#define DVKELVANESVCINT_PLATFORM_POSIX_UNIX_TEXT_H

#include <string>
#include <string_view>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace platform {
namespace posix {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const DvWString& text);

// UTF-8 to UTF-16 up to the first zero byte, as ConvertUtf8ToUtf16 converts.
DvWString FromUtf8(std::string_view text);

}  // namespace posix
}  // namespace platform
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PLATFORM_POSIX_UNIX_TEXT_H
