#include "link/peer_check.h"

#include <optional>
#include <string>

#include "link/service_program.h"

namespace DRVL_SDS {
namespace link {
namespace {

// LocalSystem, and the Administrators group, which an elevated administrator's pipes get as
// their owner. A process can make a pipe's owner only itself or a group of its token that may
// own objects, and no ordinary user's token holds these.
bool OwnedByTheSystem(const std::optional<std::string>& owner) {
  return owner && (*owner == "S-1-5-18" || *owner == "S-1-5-32-544");
}

bool RunsTheServiceProgram(platform::Platform& platform, std::uint32_t process_id) {
  const std::optional<DvWString> program = RegisteredServiceProgram(platform);
  if (!program) return false;
  DvWString image;
  if (platform.ProcessImagePath(process_id, &image) != platform::kErrorSuccess) return false;
  return platform.SamePath(image, *program);
}

}  // namespace

bool PeerIsTheService(platform::Platform& platform, platform::PipeHandle pipe) {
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
  if (peer.process_id && !OwnedByTheSystem(peer.owner) &&
      !RunsTheServiceProgram(platform, *peer.process_id)) {
    return false;
  }
  return true;
}

}  // namespace link
}  // namespace DRVL_SDS
