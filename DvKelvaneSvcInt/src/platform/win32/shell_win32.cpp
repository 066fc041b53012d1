// Shell folders, paths and the shell launch on Windows.

#include <algorithm>

#include "platform/win32/win32_platform.h"
#include "platform/win32/windows_api.h"

namespace DRVL_SDS {
namespace platform {

static_assert(sizeof(void*) != 4 || sizeof(SHELLEXECUTEINFOW) == 60,
              "SHELLEXECUTEINFOW is 60 bytes in a 32-bit process");

ErrorCode Win32Platform::CommonDataFolder(DvWString* folder) {
  wchar_t path[MAX_PATH] = {};
  HRESULT result =
      ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
  if (FAILED(result)) {
    return HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : kErrorGenFailure;
  }
  folder->assign(path);
  return kErrorSuccess;
}

bool Win32Platform::JoinPath(const DvWString& folder, const DvWString& file, std::size_t capacity,
                             DvWString* joined) {
  // PathAppendW works in a MAX_PATH buffer; a larger capacity cannot be used.
  const std::size_t limit = std::min<std::size_t>(capacity, MAX_PATH);
  if (folder.size() + 1 > limit) return false;
  wchar_t path[MAX_PATH] = {};
  std::copy(folder.begin(), folder.end(), path);
  if (!::PathAppendW(path, file.c_str())) return false;
  const std::size_t length = ::wcsnlen(path, MAX_PATH);
  if (length + 1 > limit) return false;
  joined->assign(path, length);
  return true;
}

bool Win32Platform::FileExists(const DvWString& path) {
  return ::PathFileExistsW(path.c_str()) != FALSE;
}

DvWString Win32Platform::ExecutableFileName(const DvWString& stem) { return stem + L".exe"; }

ErrorCode Win32Platform::ShellLaunch(const LaunchRequest& request) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = request.mask;
  info.hwnd = nullptr;
  info.lpVerb = nullptr;  // the default verb
  info.lpFile = request.file.c_str();
  info.lpParameters = request.parameters ? request.parameters->c_str() : nullptr;
  info.lpDirectory = request.directory.c_str();
  info.nShow = request.show;
  if (!::ShellExecuteExW(&info)) return ::GetLastError();
  return kErrorSuccess;
}

}  // namespace platform
}  // namespace DRVL_SDS
