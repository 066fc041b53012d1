// Whether a pipe connection is served by the storage service and by nothing else.
#ifndef DVKELVANESVCINT_LINK_PEER_CHECK_H
#define DVKELVANESVCINT_LINK_PEER_CHECK_H

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace DRVL_SDS {
namespace link {

// True when the server of pipe may answer this process: every fact that the platform
// reports of it must hold, and it must report at least one.
// - A server process id must be the storage service's: service_process_id when it matches
//   (the id read by this exchange's service start), or else the id of a status read of its
//   own, since the service may have restarted or the start may have read nothing.
// - A server user id must be root's (0), the caller's own, or that of the installed
//   service's system account where one exists. The account is looked up only for a server
//   that is neither root nor the caller, so the common exchange reads no user database.
bool PeerIsTheService(platform::Platform& platform, platform::PipeHandle pipe,
                      std::optional<std::uint32_t> service_process_id);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_PEER_CHECK_H
