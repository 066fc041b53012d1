// The service start's calls on Windows: the service control manager of the local machine.

#include "platform/win32/win32_platform.h"
#include "platform/win32/windows_api.h"
#include "textcodec/utf16.h"

namespace DRVL_SDS {
namespace platform {

// QueryServiceStatus passes this size as its buffer size, so a packing setting that altered the
// layout stops the build here.
static_assert(sizeof(SERVICE_STATUS_PROCESS) == 36, "SERVICE_STATUS_PROCESS is 36 bytes");

namespace {

// Exact inverse of FromHandle: the handle's bits leave through the platform interface as an
// integer and come back unchanged.
SC_HANDLE ToHandle(ServiceHandle handle) { return reinterpret_cast<SC_HANDLE>(handle.value); }

ServiceHandle FromHandle(SC_HANDLE handle) {
  return ServiceHandle{reinterpret_cast<std::uintptr_t>(handle)};
}

}  // namespace

ErrorCode Win32Platform::OpenServiceManager(std::uint32_t access, ServiceHandle* manager) {
  // The local machine, its active database.
  SC_HANDLE handle = ::OpenSCManagerW(nullptr, nullptr, access);
  if (handle == nullptr) return ::GetLastError();
  *manager = FromHandle(handle);
  return kErrorSuccess;
}

// Takes name as UTF-8; the converted temporary lives until the call returns. The new handle is
// separate from manager's, so each needs its own CloseServiceHandle. On failure *service keeps its
// old value.
ErrorCode Win32Platform::OpenService(ServiceHandle manager, const std::string& name,
                                     std::uint32_t access, ServiceHandle* service) {
  SC_HANDLE handle =
      ::OpenServiceW(ToHandle(manager), textcodec::Utf8ToUtf16(name).c_str(), access);
  if (handle == nullptr) return ::GetLastError();
  *service = FromHandle(handle);
  return kErrorSuccess;
}

ErrorCode Win32Platform::QueryServiceStatus(ServiceHandle service, ServiceStatus* status) {
  SERVICE_STATUS_PROCESS process_status = {};
  DWORD needed = 0;
  if (!::QueryServiceStatusEx(ToHandle(service), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<LPBYTE>(&process_status), sizeof(process_status),
                              &needed)) {
    return ::GetLastError();
  }
  // Reached only after a successful query, so a failed one leaves *status as it was.
  status->current_state = process_status.dwCurrentState;
  status->check_point = process_status.dwCheckPoint;
  status->wait_hint = process_status.dwWaitHint;
  return kErrorSuccess;
}

// Success means the start was accepted, not that the service runs yet; QueryServiceStatus shows
// the progress. A service already running comes back as an error code.
ErrorCode Win32Platform::StartService(ServiceHandle service) {
  if (!::StartServiceW(ToHandle(service), 0, nullptr)) return ::GetLastError();
  return kErrorSuccess;
}

void Win32Platform::CloseServiceHandle(ServiceHandle handle) {
  ::CloseServiceHandle(ToHandle(handle));
}

}  // namespace platform
}  // namespace DRVL_SDS
