/*
 * Decides which local users may connect, comparing numeric ids only. Limit resolves the configured
 * names once, at startup, and Check then compares the credentials that the kernel reports for each
 * connected socket with the resulting lists. Nothing locks those lists, so Limit has to finish
 * before other threads call Check.
 */
#include "platform/unix_peer_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace dvksvc {
namespace {

// The number that text holds in full, or -1.
long Number(const std::string& text) {
  // strtol alone would accept " 5", "-5" or the front of "12a"; this test turns all of them into
  // -1, so they are looked up as names.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  // strtol reports overflow through errno and does not reset it on success.
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0 ? value : -1;
}

bool Contains(const std::vector<gid_t>& list, gid_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

Status PeerAccess::Limit(const std::vector<std::string>& users,
                         const std::vector<std::string>& groups) {
  if (users.empty() && groups.empty()) return Status::Ok();
  std::string names;
  for (const std::string& user : users) {
    // Text made only of digits is taken as an id, not as a name. An id without an account entry is
    // still accepted, whereas an unknown name is an error.
    const long number = Number(user);
    const passwd* entry =
        number >= 0 ? getpwuid(static_cast<uid_t>(number)) : getpwnam(user.c_str());
    if (entry == nullptr && number < 0) {
      return Status::Error(ErrorCode::kBadValue, "unknown user \"" + user + "\"");
    }
    // The entry lies in storage that the next lookup may overwrite, so only the id is kept.
    users_.push_back(entry != nullptr ? entry->pw_uid : static_cast<uid_t>(number));
    names += ", user " + user;
  }
  for (const std::string& group : groups) {
    const long number = Number(group);
    const struct group* entry =
        number >= 0 ? getgrgid(static_cast<gid_t>(number)) : getgrnam(group.c_str());
    if (entry == nullptr && number < 0) {
      return Status::Error(ErrorCode::kBadValue, "unknown group \"" + group + "\"");
    }
    groups_.push_back(entry != nullptr ? entry->gr_gid : static_cast<gid_t>(number));
    names += ", group " + group;
  }
  users_.push_back(0);
  users_.push_back(geteuid());
  // Set last, after every name has been resolved; until then Check admits every user, so a caller
  // must not go on to serve after an error.
  limited_ = true;
  description_ = "root, the service's own user" + names;
  return Status::Ok();
}

Status PeerAccess::Check(int fd) const {
  if (!limited_) return Status::Ok();
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return Status::Error(ErrorCode::kAccessDenied, "the peer's credentials cannot be read");
  }
  if (std::find(users_.begin(), users_.end(), peer.uid) != users_.end()) return Status::Ok();
  if (!groups_.empty()) {
    // The primary group is compared separately, because the supplementary list need not contain
    // it.
    if (Contains(groups_, peer.gid)) return Status::Ok();
    // Room for 64 groups at first. For a peer with 100, the call fails with ERANGE and sets bytes
    // to 400, the list grows to 100 entries, and the second call succeeds.
    std::vector<gid_t> supplementary(64);
    for (;;) {
      socklen_t bytes = static_cast<socklen_t>(supplementary.size() * sizeof(gid_t));
      if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, supplementary.data(), &bytes) == 0) {
        // Cuts off the unused entries, which are zero and would otherwise match group 0.
        supplementary.resize(bytes / sizeof(gid_t));
        break;
      }
      // Retries only when the kernel asks for more room than was offered, so the loop cannot spin;
      // any other failure counts as no supplementary groups.
      if (errno != ERANGE || bytes / sizeof(gid_t) <= supplementary.size()) {
        supplementary.clear();
        break;
      }
      supplementary.resize(bytes / sizeof(gid_t));
    }
    for (gid_t id : supplementary) {
      if (Contains(groups_, id)) return Status::Ok();
    }
  }
  return Status::Error(ErrorCode::kAccessDenied,
                       "user " + std::to_string(peer.uid) + " may not use this service");
}

std::string PeerAccess::Describe() const { return description_; }

}  // namespace dvksvc
