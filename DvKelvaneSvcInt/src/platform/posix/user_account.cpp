/*
 * Finds account ids through getpwnam_r and ties a remembered id to the stat result of the database
 * file, which Get takes anew on each call and compares before it trusts the id.
 */
#include "platform/posix/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace DRVL_SDS {
namespace platform {
namespace posix {

std::optional<std::uint32_t> UserIdOf(const char* name) {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    const int error = ::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found);
    // The buffer doubles up to 1 MiB; an entry too large even for that ends as nullopt.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return static_cast<std::uint32_t>(found->pw_uid);
  }
}

namespace {

// Replacing the file by a rename shows in the inode, an edit in place in the size or modification
// time.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

RememberedUserId::RememberedUserId(Lookup lookup, std::string database)
    : lookup_(std::move(lookup)), database_(std::move(database)) {}

std::optional<std::uint32_t> RememberedUserId::Get() {
  struct stat now {};
  const bool examined = ::stat(database_.c_str(), &now) == 0;
  // Held through the lookup, so concurrent callers wait for one result; lookup_ must not call Get
  // on this object.
  std::lock_guard<std::mutex> lock(mutex_);
  if (examined && found_ && SameFile(now, seen_)) return found_;
  // Examined before the lookup: a change made during it is seen by the next call.
  found_ = lookup_();
  if (!examined) {
    const std::optional<std::uint32_t> found = found_;
    // With no file state to pair it with, the id is forgotten, or a later call could match it
    // against an outdated seen_.
    found_.reset();
    return found;
  }
  seen_ = now;
  return found_;
}

}  // namespace posix
}  // namespace platform
}  // namespace DRVL_SDS
