// Whether a pipe connection is served by the storage service and by nothing else.
#ifndef DVKELVANESVCINT_LINK_PEER_CHECK_H
#define DVKELVANESVCINT_LINK_PEER_CHECK_H

#include "platform/platform.h"

namespace DRVL_SDS {
namespace link {

// True when the server of pipe may answer this process: every fact that the platform
// reports of it must hold, and it must report at least one.
// - A server process id (Windows) must be that of a process running the storage service's
//   program: the file of its image must be the program of the service's registered command
//   line (RegisteredServiceProgram), compared as full paths without regard to case. So the
//   service started by the service manager passes, and so does the same program started
//   in a console on the service's pipe; a process of any other program does not, whoever
//   runs it. The check reads the open connection, the server's process and the registry,
//   never the service manager, so it costs the same, and is made the same, whether or not
//   the installer's lock file keeps the service start away from the service manager.
// - A server user id (Linux) must be root's (0), the caller's own, or that of the
//   installed service's system account where one exists. The account is looked up only for
//   a server that is neither root nor the caller, so the common exchange reads no user
//   database.
bool PeerIsTheService(platform::Platform& platform, platform::PipeHandle pipe);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_PEER_CHECK_H
