// What the Windows end-to-end tests share: the library as a caller loads it, the installed
// storage service as the service manager sees it, the installer's lock file, and the
// manager's registry value. The program runs in a Wine prefix prepared by
// scripts/test-windows-e2e.sh: the service registered and stopped, "Location" recorded.
#ifndef DVKELVANESVCINT_TESTS_E2E_WIN32_E2E_SUPPORT_H
#define DVKELVANESVCINT_TESTS_E2E_WIN32_E2E_SUPPORT_H

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "DvKelvaneSvcInt.h"

namespace dvk_e2e {

// The library's two exports, found with LoadLibrary and GetProcAddress.
struct LibraryExports {
  HMODULE module = nullptr;
  DRVL_SDS::DvAppInfoDbV1* (*create)(const char*) = nullptr;
  void (*release)(DRVL_SDS::DvAppInfoDbV1*) = nullptr;
};
const LibraryExports& Library();

struct HandleReleaser {
  void operator()(DRVL_SDS::DvAppInfoDbV1* handle) const { Library().release(handle); }
};
using Handle = std::unique_ptr<DRVL_SDS::DvAppInfoDbV1, HandleReleaser>;

// A new interface object from the loaded library's factory.
Handle NewHandle();

// The storage service in the service manager.
constexpr wchar_t kServiceName[] = L"DvKelvaneSvc";
// Its current state (SERVICE_RUNNING and so on); 0 when it cannot be read.
DWORD ServiceState();
// Asks a running service to stop and waits until it has and its process has exited; true
// when it is stopped.
bool StopService();

// The installer's lock file in the common application-data folder, present for the
// lifetime of this object.
class InstallerLock {
 public:
  InstallerLock();
  ~InstallerLock();
  InstallerLock(const InstallerLock&) = delete;
  InstallerLock& operator=(const InstallerLock&) = delete;

 private:
  std::wstring path_;
};

// Counts how often the loaded library opens the service manager, from construction on.
// Every service-control call needs a manager handle that the same exchange opened, so a
// count of zero means that the exchanges in between made no service-control call at all.
// The count comes from the library's own import of OpenSCManagerW, which the first counter
// points at a counting wrapper for the rest of the process.
class ServiceManagerOpens {
 public:
  ServiceManagerOpens();
  int count() const;

 private:
  int start_;
};

// DvKelvaneSvc.exe at program, started with "run --store store" (serving in a console on
// the default pipe), and ended with the object.
class ConsoleService {
 public:
  ConsoleService(const std::wstring& program, const std::wstring& store);
  ~ConsoleService();
  ConsoleService(const ConsoleService&) = delete;
  ConsoleService& operator=(const ConsoleService&) = delete;

  // True once the process serves the default pipe (within 30 s), false if it ended first.
  bool WaitUntilServing();

 private:
  PROCESS_INFORMATION process_ = {};
};

// The service's program in the installed package: DvKelvaneSvc.exe in "Location".
std::wstring InstalledServiceProgram();

// The manager's "Location" under HKLM\SOFTWARE\Dravolin\Dravolin Kelvane (32-bit view),
// changed for one test and put back as it was (key and value) afterwards.
class LocationOverride {
 public:
  LocationOverride();
  ~LocationOverride();
  LocationOverride(const LocationOverride&) = delete;
  LocationOverride& operator=(const LocationOverride&) = delete;

  void Set(const std::wstring& folder);
  void RemoveValue();  // the key stays
  void RemoveKey();

 private:
  std::optional<std::wstring> saved_;
};

// The manager's "Location" as recorded; nullopt when it is not.
std::optional<std::wstring> RecordedLocation();

// The folder of this program.
std::wstring ProgramFolder();

}  // namespace dvk_e2e

#endif  // DVKELVANESVCINT_TESTS_E2E_WIN32_E2E_SUPPORT_H
