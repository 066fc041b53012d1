// Shell folders, paths and the shell launch on Windows.

#include <algorithm>
#include <optional>
#include <string>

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

namespace {

// The full path of path, made from the text alone; nothing when none can be made.
std::optional<std::wstring> FullPath(const std::wstring& path) {
  if (path.empty()) return std::nullopt;
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::nullopt;
  full.resize(length);
  return full;
}

// The long form of a full path, short (8.3) names replaced; the path itself where the file
// does not exist. Reads every folder on the way.
std::wstring LongPath(const std::wstring& full) {
  const DWORD needed = ::GetLongPathNameW(full.c_str(), nullptr, 0);
  if (needed == 0) return full;
  std::wstring long_form(needed, L'\0');
  const DWORD length = ::GetLongPathNameW(full.c_str(), long_form.data(), needed);
  if (length == 0 || length >= needed) return full;
  long_form.resize(length);
  return long_form;
}

// The ordinal comparison without case is the one meant for file names.
bool EqualNames(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool Win32Platform::SamePath(const DvWString& a, const DvWString& b) {
  const std::optional<std::wstring> full_a = FullPath(a);
  const std::optional<std::wstring> full_b = FullPath(b);
  if (!full_a || !full_b) return false;
  if (EqualNames(*full_a, *full_b)) return true;
  // Only paths that differ as texts are looked up on disk, which costs a read of every
  // folder on the way: a short name may still name the same file.
  return EqualNames(LongPath(*full_a), LongPath(*full_b));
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
