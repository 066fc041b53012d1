// Starting the storage service on demand, before an exchange.
#ifndef DVKELVANESVCINT_LINK_SERVICE_START_H
#define DVKELVANESVCINT_LINK_SERVICE_START_H

#include <cstdint>

#include "platform/platform.h"

namespace DRVL_SDS {
namespace link {

// The storage service's name in the service manager.
extern const char* const kServiceName;

// The installer's lock file, directly in the common application-data folder.
extern const char* const kInstallerLockFileName;

// Makes sure that the storage service runs: unless the installer's lock file exists, a
// stopped (or stopping) service is asked to start and waited for while it reports start
// pending, within its wait hint measured from its last rising check point, in sleeps of a
// tenth of the hint kept within 1000..3000 ms. Every failure ends the call quietly; what
// opens is closed again. With the lock file present no service-manager call is made.
void EnsureServiceStarted(platform::Platform& platform);

// The sleep between two status reads of a starting service whose wait hint is wait_hint.
std::uint32_t StartPendingSleep(std::uint32_t wait_hint);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_SERVICE_START_H
