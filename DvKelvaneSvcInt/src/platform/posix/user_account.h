// Accounts of the user database (passwd, through the C library's name service).
#ifndef DVKELVANESVCINT_PLATFORM_POSIX_USER_ACCOUNT_H
#define DVKELVANESVCINT_PLATFORM_POSIX_USER_ACCOUNT_H

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace DRVL_SDS {
namespace platform {
namespace posix {

// The user id of the account called name; nullopt when there is none or the lookup
// failed. Safe to call from several threads at once.
std::optional<std::uint32_t> UserIdOf(const char* name);

// A user id found once and kept while the user database's file stays the same file with
// the same size and modification time: a call then costs one stat of the file, where a
// lookup reads and parses the whole database (several microseconds, far more through the
// name service's other sources). An id not found is looked up again on every call, so
// that an account made later is seen; so is one whose file cannot be examined. Safe to
// call from several threads at once.
class RememberedUserId {
 public:
  using Lookup = std::function<std::optional<std::uint32_t>()>;
  // lookup finds the id in database, the file whose changes make it look again.
  RememberedUserId(Lookup lookup, std::string database);

  std::optional<std::uint32_t> Get();

 private:
  const Lookup lookup_;
  const std::string database_;
  std::mutex mutex_;
  std::optional<std::uint32_t> found_;  // under mutex_; the file's state then in seen_
  struct stat seen_ {};
};

}  // namespace posix
}  // namespace platform
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PLATFORM_POSIX_USER_ACCOUNT_H
