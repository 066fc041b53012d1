// The programs of processes on Windows: a process's image path, and the environment's
// values in a registry text.

#include <cwchar>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "platform/win32/windows_api.h"

namespace DRVL_SDS {
namespace platform {
namespace {

// The longest path that Win32 calls hand out, in 16-bit units with the terminating zero.
constexpr DWORD kLongestPath = 32768;

}  // namespace

ErrorCode Win32Platform::ProcessImagePath(std::uint32_t process_id, DvWString* path) {
  // Limited information is granted on processes of other users and of the system too,
  // where a caller may not read the process's memory or token.
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (process == nullptr) return ::GetLastError();
  std::vector<wchar_t> buffer(kLongestPath, L'\0');
  DWORD length = kLongestPath;
  const BOOL ok = ::QueryFullProcessImageNameW(process, 0, buffer.data(), &length);
  const ErrorCode error = ok ? kErrorSuccess : ::GetLastError();
  ::CloseHandle(process);
  if (!ok) return error;
  path->assign(buffer.data(), length);
  return kErrorSuccess;
}

ErrorCode Win32Platform::ExpandEnvironmentText(const DvWString& text, DvWString* expanded) {
  std::vector<wchar_t> buffer(kLongestPath, L'\0');
  const DWORD needed = ::ExpandEnvironmentStringsW(text.c_str(), buffer.data(), kLongestPath);
  if (needed == 0) return ::GetLastError();
  if (needed > kLongestPath) return kErrorMoreData;
  expanded->assign(buffer.data(), ::wcsnlen(buffer.data(), kLongestPath));
  return kErrorSuccess;
}

}  // namespace platform
}  // namespace DRVL_SDS
