/*
 * Moves the process into a new network namespace, directly if it has the right to, else through a
 * user namespace that maps its own ids to root.
 */
#include "dvk_test/private_network.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

namespace dvk_test {
namespace {

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// Without root, a user namespace in which this user is root may hold the network namespace.
bool EnterUserAndNetworkNamespaces() {
  // Read before unshare, since afterwards the ids are unmapped.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  // The kernel takes an unprivileged gid_map only once setgroups is denied, so this order must
  // stay.
  return WriteProcFile("/proc/self/setgroups", "deny") &&
         WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace

bool EnterPrivateNetwork() {
  // Call this before starting threads: a process with several cannot enter a new user namespace.
  static const bool entered = unshare(CLONE_NEWNET) == 0 || EnterUserAndNetworkNamespaces();
  return entered;
}

}  // namespace dvk_test
