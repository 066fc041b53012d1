#include "e2e_support.h"

#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dvk_e2e {
namespace {

constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Dravolin\\Dravolin Kelvane";
constexpr wchar_t kLocation[] = L"Location";

// Closes a service-manager handle on every path.
struct ScHandle {
  SC_HANDLE handle;
  ~ScHandle() {
    if (handle != nullptr) CloseServiceHandle(handle);
  }
};

}  // namespace

std::optional<std::wstring> RecordedLocation() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<wchar_t> buffer(1024, L'\0');
  DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
  const LSTATUS status = RegQueryValueExW(key, kLocation, nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(buffer.data());
}

const LibraryExports& Library() {
  static const LibraryExports exports = [] {
    LibraryExports found;
    found.module = LoadLibraryW(L"DvKelvaneSvcInt.dll");
    if (found.module == nullptr) throw std::runtime_error("DvKelvaneSvcInt.dll did not load");
    found.create = reinterpret_cast<decltype(found.create)>(
        reinterpret_cast<void*>(GetProcAddress(found.module, "CreateSecureDataStorageHandle")));
    found.release = reinterpret_cast<decltype(found.release)>(
        reinterpret_cast<void*>(GetProcAddress(found.module, "ReleaseSecureDataStorageHandle")));
    if (found.create == nullptr || found.release == nullptr) {
      throw std::runtime_error("DvKelvaneSvcInt.dll lacks its exports");
    }
    return found;
  }();
  return exports;
}

Handle NewHandle() { return Handle(Library().create("DvAppInfoDbV1")); }

DWORD ServiceState() {
  ScHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
  if (manager.handle == nullptr) return 0;
  ScHandle service{OpenServiceW(manager.handle, kServiceName, SERVICE_QUERY_STATUS)};
  if (service.handle == nullptr) return 0;
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service.handle, SC_STATUS_PROCESS_INFO,
                            reinterpret_cast<BYTE*>(&status), sizeof status, &needed)) {
    return 0;
  }
  return status.dwCurrentState;
}

bool StopService() {
  ScHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
  if (manager.handle == nullptr) return false;
  ScHandle service{OpenServiceW(manager.handle, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS)};
  if (service.handle == nullptr) return false;
  // The process too must be gone before another process takes the pipe's name: until it
  // has exited, what it still holds open may answer a client.
  SERVICE_STATUS_PROCESS running = {};
  DWORD needed = 0;
  HANDLE process = nullptr;
  if (QueryServiceStatusEx(service.handle, SC_STATUS_PROCESS_INFO,
                           reinterpret_cast<BYTE*>(&running), sizeof running, &needed) &&
      running.dwProcessId != 0) {
    process = OpenProcess(SYNCHRONIZE, FALSE, running.dwProcessId);
  }
  SERVICE_STATUS status = {};
  ControlService(service.handle, SERVICE_CONTROL_STOP, &status);  // fails when not running
  // A real service stopping: poll its state for up to 30 seconds.
  bool stopped = false;
  for (int i = 0; i < 300 && !stopped; ++i) {
    stopped = ServiceState() == SERVICE_STOPPED;
    if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (process != nullptr) {
    if (stopped) stopped = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    CloseHandle(process);
  }
  return stopped;
}

InstallerLock::InstallerLock() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(
          SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    throw std::runtime_error("no common application-data folder");
  }
  path_ = std::wstring(folder) + L"\\DvKelvane-installer.init.lock";
  std::FILE* file = _wfopen(path_.c_str(), L"wb");
  if (file == nullptr) throw std::runtime_error("cannot create the installer's lock file");
  std::fclose(file);
}

InstallerLock::~InstallerLock() { DeleteFileW(path_.c_str()); }

LocationOverride::LocationOverride() : saved_(RecordedLocation()) {}

LocationOverride::~LocationOverride() {
  if (saved_) {
    Set(*saved_);
  } else {
    RemoveKey();
  }
}

void LocationOverride::Set(const std::wstring& folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, nullptr, 0,
                      KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the install key");
  }
  RegSetValueExW(key, kLocation, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void LocationOverride::RemoveValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(key, kLocation);
    RegCloseKey(key);
  }
}

void LocationOverride::RemoveKey() {
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, KEY_WOW64_32KEY, 0);
}

std::wstring ProgramFolder() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path().wstring();
}

}  // namespace dvk_e2e
