#include "link/peer_check.h"

#include "link/service_start.h"

namespace DRVL_SDS {
namespace link {

bool PeerIsTheService(platform::Platform& platform, platform::PipeHandle pipe,
                      std::optional<std::uint32_t> service_process_id) {
  platform::PipePeer peer;
  if (platform.QueryPipePeer(pipe, &peer) != platform::kErrorSuccess) return false;
  if (!peer.process_id && !peer.user_id) return false;
  if (peer.user_id && *peer.user_id != 0) {
    const std::optional<std::uint32_t> caller = platform.CallerUserId();
    if (!caller || *caller != *peer.user_id) {
      const std::optional<std::uint32_t> account = platform.ServiceAccountUserId();
      if (!account || *account != *peer.user_id) return false;
    }
  }
  if (peer.process_id && service_process_id != peer.process_id) {
    const std::optional<std::uint32_t> fresh = ReadServiceProcessId(platform);
    if (!fresh || *fresh != *peer.process_id) return false;
  }
  return true;
}

}  // namespace link
}  // namespace DRVL_SDS
