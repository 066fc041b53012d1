// Whether a pipe connection is served by the storage service and by nothing else.
#ifndef DVKELVANESVCINT_LINK_PEER_CHECK_H
#define DVKELVANESVCINT_LINK_PEER_CHECK_H

#include "platform/platform.h"

namespace DRVL_SDS {
namespace link {

// True when the server of pipe may answer this process: every fact that the platform
// reports of it must hold, and it must report at least one.
// - A server known by its process id (Windows) passes when the pipe's owner is LocalSystem
//   or the Administrators group (a server that runs as the system, or elevated), which no
//   ordinary user's process can give a pipe; else the process must run the storage
//   service's program: the file of its image must be the program of the service's
//   registered command line (RegisteredServiceProgram), compared as full paths without
//   regard to case. So the service passes, and so does the same program started in a
//   console on the service's pipe; a process of any other program does not unless it runs
//   as the system or elevated. Where every process has one account (Wine), the owner
//   tells nothing and the program decides. The check reads the open connection, the
//   server's process and the registry, never the service manager, so it is made the same
//   whether or not the installer's lock file keeps the service start away from the
//   service manager.
// - A server user id (Linux) must be root's (0), the caller's own, or that of the
//   installed service's system account where one exists. The account is looked up only for
//   a server that is neither root nor the caller, so the common exchange reads no user
//   database.
bool PeerIsTheService(platform::Platform& platform, platform::PipeHandle pipe);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_PEER_CHECK_H
