// The Windows platform as the library's default, and its clock.
#include "platform/win32/win32_platform.h"

#include "platform/no_destructor.h"
#include "platform/win32/windows_api.h"

namespace DRVL_SDS {
namespace platform {

Platform& DefaultPlatform() {
  static NoDestructor<Win32Platform> platform;  // exchanges may outlive static destruction
  return *platform.get();
}

std::uint32_t Win32Platform::TickCount() { return ::GetTickCount(); }

void Win32Platform::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform
}  // namespace DRVL_SDS
