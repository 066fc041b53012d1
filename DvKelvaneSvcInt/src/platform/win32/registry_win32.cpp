// One string value of the registry on Windows.

#include <cwchar>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "platform/win32/windows_api.h"

namespace DRVL_SDS {
namespace platform {

ErrorCode Win32Platform::ReadMachineString(const DvWString& key, std::uint32_t access,
                                           const DvWString& value_name, std::size_t capacity,
                                           DvWString* value) {
  HKEY opened = nullptr;
  LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, access, &opened);
  if (status != ERROR_SUCCESS) return static_cast<ErrorCode>(status);

  std::vector<wchar_t> buffer(capacity, L'\0');
  DWORD bytes = static_cast<DWORD>(capacity * sizeof(wchar_t));
  status = ::RegQueryValueExW(opened, value_name.c_str(), nullptr, nullptr,
                              reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  ::RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return static_cast<ErrorCode>(status);

  // A value stored without its terminating zero that fills the buffer leaves no room for one.
  const std::size_t length = ::wcsnlen(buffer.data(), bytes / sizeof(wchar_t));
  if (length >= capacity) return kErrorMoreData;
  value->assign(buffer.data(), length);
  return kErrorSuccess;
}

}  // namespace platform
}  // namespace DRVL_SDS
