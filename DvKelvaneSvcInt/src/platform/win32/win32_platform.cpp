// The Windows platform as the library's default, and its clock.
#include "platform/win32/win32_platform.h"
#include "platform/win32/windows_api.h"

namespace DRVL_SDS {
namespace platform {

Platform& DefaultPlatform() {
  static Platform* platform = new Win32Platform();  // never destroyed: exchanges may
  return *platform;                                 // outlive static destruction
}

std::uint32_t Win32Platform::TickCount() { return ::GetTickCount(); }

void Win32Platform::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform
}  // namespace DRVL_SDS
