// Who may use the service on Linux. By default every local user, as on Windows, where
// authenticated users may read and write the pipe. Limited, only root, the service's own
// user, the users named and the members of the groups named may: the peer's credentials
// (SO_PEERCRED, and SO_PEERGROUPS for its supplementary groups) are checked on each
// connection.
#ifndef DVKELVANESVC_PLATFORM_UNIX_PEER_ACCESS_H
#define DVKELVANESVC_PLATFORM_UNIX_PEER_ACCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "store/status.h"

namespace dvksvc {

class PeerAccess {
 public:
  // Every local user.
  PeerAccess() = default;

  // Limits access to users and groups, given by name or number, when either is not empty.
  // BAD_VALUE naming the first unknown name.
  Status Limit(const std::vector<std::string>& users, const std::vector<std::string>& groups);

  // OK when the peer of the connected socket fd may use the service; else ACCESS_DENIED
  // saying why not.
  Status Check(int fd) const;
  // For the start line: who may connect.
  std::string Describe() const;

 private:
  bool limited_ = false;
  std::vector<uid_t> users_;
  std::vector<gid_t> groups_;
  std::string description_ = "every local user";
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_UNIX_PEER_ACCESS_H
