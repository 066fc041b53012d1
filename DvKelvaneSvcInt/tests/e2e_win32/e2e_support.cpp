/*
 * Gives the Windows end-to-end tests control over what surrounds the library: its loaded module,
 * the installed service, a service program run as an ordinary process, and the install location in
 * the registry. Objects that change the machine undo it in their destructors, so a test's changes
 * last as long as its scope. The installed service and the console one answer on the same pipe
 * name, so StopService has to succeed before a ConsoleService is started.
 */
#include "e2e_support.h"

#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sdswire/endpoint.h"

namespace dvk_e2e {
namespace {

// Each access below asks for KEY_WOW64_32KEY, so 32-bit and 64-bit programs reach the same key.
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

// Nothing is returned when the key or the value is missing, and also when the value does not fit
// the buffer.
std::optional<std::wstring> RecordedLocation() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The query is offered 1023 of the 1024 characters. The last one stays zero, so the text ends
  // even if the value was stored without a terminator.
  std::vector<wchar_t> buffer(1024, L'\0');
  DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
  const LSTATUS status = RegQueryValueExW(key, kLocation, nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(buffer.data());
}

// Loads the library on the first call and keeps it loaded, so the two function pointers stay
// valid. A throw leaves the static unset, and the next call tries again.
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

// Zero means that the state could not be read, for instance because the service is not installed.
// It cannot be mistaken for a state, as those start at 1 with SERVICE_STOPPED.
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

// Also true when the service was not running: the stop request then fails, but the first poll
// already finds it stopped.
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
  // The process is opened before the stop is requested, because a stopped service no longer
  // reports its process id. The open handle stays tied to that process even after it exits.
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
    // Reaching the stopped state is not enough: the process gets up to 10 more seconds to exit,
    // and a timeout turns the result to false.
    if (stopped) stopped = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    CloseHandle(process);
  }
  return stopped;
}

namespace {

// Counts for the whole process and is never reset; each ServiceManagerOpens works with the
// difference from its own start.
std::atomic<int> g_manager_opens{0};
decltype(&OpenSCManagerW) g_open_manager = nullptr;

// Called through the library's import slot in place of the real function, so its signature and
// calling convention must match exactly.
SC_HANDLE WINAPI CountedOpenSCManagerW(const wchar_t* machine, const wchar_t* database,
                                       DWORD access) {
  ++g_manager_opens;
  return g_open_manager(machine, database, access);
}

// Points module's import of function (from whichever DLL) at replacement; returns the
// address it had, or null when module does not import function by name.
void* ReplaceImport(HMODULE module, const char* function, void* replacement) {
  // A module handle is the address at which the image is loaded, and the offsets in its headers
  // are relative to it.
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    if (dll->OriginalFirstThunk == 0) continue;  // the names were not kept
    // Two parallel tables: one keeps the imported names, the other holds the addresses that the
    // loader filled in. They are walked in step, so a match in the first finds the slot to change
    // in the second.
    auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* address = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; name->u1.AddressOfData != 0; ++name, ++address) {
      // An import by ordinal has no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
      DWORD protection = 0;
      // The slot may lie in read-only memory, where the write would fault, so it is made writable
      // for the change and then given back its former protection.
      VirtualProtect(&address->u1.Function, sizeof address->u1.Function, PAGE_READWRITE,
                     &protection);
      void* previous = reinterpret_cast<void*>(address->u1.Function);
      address->u1.Function = reinterpret_cast<decltype(address->u1.Function)>(replacement);
      // VirtualProtect fails without a place for the old protection, hence the second use of the
      // variable.
      VirtualProtect(&address->u1.Function, sizeof address->u1.Function, protection, &protection);
      return previous;
    }
  }
  return nullptr;
}

}  // namespace

// The import is replaced once per process. A second replacement would store the counting function
// as the real one, and it would then call itself without end. Only the library's own import table
// changes, so the calls that this program makes, as in ServiceState, are not counted.
ServiceManagerOpens::ServiceManagerOpens() {
  static const bool hooked = [] {
    void* previous = ReplaceImport(Library().module, "OpenSCManagerW",
                                   reinterpret_cast<void*>(&CountedOpenSCManagerW));
    if (previous == nullptr) throw std::runtime_error("the library imports no OpenSCManagerW");
    g_open_manager = reinterpret_cast<decltype(&OpenSCManagerW)>(previous);
    return true;
  }();
  (void)hooked;
  start_ = g_manager_opens.load();
}

int ServiceManagerOpens::count() const { return g_manager_opens.load() - start_; }

ConsoleService::ConsoleService(const std::wstring& program, const std::wstring& store) {
  // Both paths are quoted because they may hold spaces. CreateProcessW may write to the command
  // line, so it gets the string's own buffer.
  std::wstring command = L"\"" + program + L"\" run --store \"" + store + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process_)) {
    throw std::runtime_error("cannot start the service's program in a console");
  }
}

ConsoleService::~ConsoleService() {
  // Its store is a test's own; the pipe's name must be free before the next test.
  TerminateProcess(process_.hProcess, 0);
  // TerminateProcess returns before the process is gone, so its end is waited for.
  WaitForSingleObject(process_.hProcess, 10000);
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

// False when the program exits early or about 30 seconds pass without a pipe.
bool ConsoleService::WaitUntilServing() {
  for (int i = 0; i < 300; ++i) {
    // A pipe that exists ends the wait at once, or after 1 ms when every instance is busy.
    if (WaitNamedPipeA(sdswire::kPipeName, 1) || GetLastError() == ERROR_SEM_TIMEOUT) {
      return true;
    }
    // Serves as the pause between two tries, 100 ms at most, and notices at once when the program
    // has ended.
    if (WaitForSingleObject(process_.hProcess, 100) == WAIT_OBJECT_0) return false;
  }
  return false;
}

std::wstring InstalledServiceProgram() {
  const std::optional<std::wstring> location = RecordedLocation();
  if (!location) throw std::runtime_error("no Location recorded");
  return *location + L"\\DvKelvaneSvc.exe";
}

// The file is empty and closed straight away: its presence is what lasts until the destructor
// deletes it.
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

// Puts back the location read at construction, whatever Set, RemoveValue or RemoveKey did in
// between.
LocationOverride::~LocationOverride() {
  if (saved_) {
    Set(*saved_);
  } else {
    RemoveKey();
  }
}

// Creates the key when it is missing. The size is in bytes and includes the terminating zero: "ab"
// is stored as 6.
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

// Leaves the key in place without its value, a different case from RemoveKey, though
// RecordedLocation returns nothing for either.
void LocationOverride::RemoveValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(key, kLocation);
    RegCloseKey(key);
  }
}

// Windows deletes a key this way only when it has no subkeys.
void LocationOverride::RemoveKey() {
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, KEY_WOW64_32KEY, 0);
}

// The folder of the running program itself, whatever the current directory is.
std::wstring ProgramFolder() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path().wstring();
}

}  // namespace dvk_e2e
