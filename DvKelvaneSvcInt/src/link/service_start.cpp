/*
 * Starts the service on demand through the Platform calls. EnsureServiceStarted gives way to an
 * installer's lock file, then opens the manager and the service, and StartAndWait requests the
 * start and polls the status. No result is returned, so callers cannot tell from this call whether
 * the service runs.
 */
#include "link/service_start.h"

#include <algorithm>

#include "link/ascii_text.h"

namespace DRVL_SDS {
namespace link {
namespace {

using platform::kErrorSuccess;
using platform::Platform;
using platform::ServiceHandle;
using platform::ServiceStatus;

bool InstallerLockFileExists(Platform& platform) {
  DvWString folder;
  if (platform.CommonDataFolder(&folder) != kErrorSuccess) return false;  // go on untested
  DvWString lock_file;
  if (!platform.JoinPath(folder, AsciiText(kInstallerLockFileName), platform::kMaxPath,
                         &lock_file)) {
    // A path too long for the buffer counts as no lock file.
    return false;
  }
  return platform.FileExists(lock_file);
}

// Starts a stopped service and waits while it is start pending.
void StartAndWait(Platform& platform, ServiceHandle service) {
  ServiceStatus status;
  if (platform.QueryServiceStatus(service, &status) != kErrorSuccess) return;
  // In any other state, start pending included, the call returns without waiting.
  if (status.current_state != platform::kServiceStopped &&
      status.current_state != platform::kServiceStopPending) {
    return;
  }
  if (platform.StartService(service) != kErrorSuccess) return;
  // Read again after the request, so that the loop starts from the state and check point of this
  // start.
  if (platform.QueryServiceStatus(service, &status) != kErrorSuccess) return;

  std::uint32_t last_progress = platform.TickCount();
  std::uint32_t last_check_point = status.check_point;
  while (status.current_state == platform::kServiceStartPending) {
    platform.Sleep(StartPendingSleep(status.wait_hint));
    if (platform.QueryServiceStatus(service, &status) != kErrorSuccess) break;
    // Only a rising check point restarts the clock; an equal or lower one counts as no progress.
    if (status.check_point > last_check_point) {
      last_progress = platform.TickCount();
      last_check_point = status.check_point;
      continue;
    }
    // Unsigned 32-bit difference: right across the tick counter's wrap-around.
    const std::uint32_t since_progress = platform.TickCount() - last_progress;
    // The hint is the one just read. With a hint of 0 the loop gives up after the first sleep of
    // 1000 ms that brought no progress.
    if (since_progress > status.wait_hint) break;
  }
}

}  // namespace

const char* const kServiceName = "DvKelvaneSvc";
const char* const kInstallerLockFileName = "DvKelvane-installer.init.lock";

std::uint32_t StartPendingSleep(std::uint32_t wait_hint) {
  // A hint of 5000 gives 1000, 20000 gives 2000 and 60000 gives 3000.
  return std::clamp<std::uint32_t>(wait_hint / 10, 1000, 3000);
}

void EnsureServiceStarted(Platform& platform) {
  if (InstallerLockFileExists(platform)) return;
  ServiceHandle manager;
  if (platform.OpenServiceManager(
          platform::kScManagerConnect | platform::kScManagerEnumerateService, &manager) !=
      kErrorSuccess) {
    return;
  }
  ServiceHandle service;
  if (platform.OpenService(manager, kServiceName,
                           platform::kServiceQueryStatus | platform::kServiceStart,
                           &service) == kErrorSuccess) {
    StartAndWait(platform, service);
    platform.CloseServiceHandle(service);
  }
  // Closed whether or not the service opened.
  platform.CloseServiceHandle(manager);
}

}  // namespace link
}  // namespace DRVL_SDS
