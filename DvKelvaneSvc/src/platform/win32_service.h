// DvKelvaneSvc as a Windows service: registering it with the service manager, removing it,
// and serving under the service manager's control or in a console.
#ifndef DVKELVANESVC_PLATFORM_WIN32_SERVICE_H
#define DVKELVANESVC_PLATFORM_WIN32_SERVICE_H

#include <string>

#include "service_options.h"

namespace dvksvc {

// The service's name in the service manager.
extern const wchar_t kServiceName[];

// Registers the service (own process, demand start, LocalSystem) to run this executable
// with the given store path. Returns the process exit code; says why on stderr.
int InstallService(const ServiceOptions& options);
// Stops the service if it runs and removes it.
int UninstallService();
// Serves under the service manager: reports start pending with a rising check point while
// the store opens, running once the pipe listens, and stops on the stop control. Logs to
// DvKelvaneSvc.log beside the store.
int RunAsService(const ServiceOptions& options);
// Serves in the console until Ctrl+C or Ctrl+Break, logging to stderr.
int RunInConsole(const ServiceOptions& options);

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_WIN32_SERVICE_H
