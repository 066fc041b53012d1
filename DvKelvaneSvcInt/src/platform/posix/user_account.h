// Accounts of the user database (passwd, through the C library's name service).
#ifndef DVKELVANESVCINT_PLATFORM_POSIX_USER_ACCOUNT_H
#define DVKELVANESVCINT_PLATFORM_POSIX_USER_ACCOUNT_H

#include <cstdint>
#include <optional>

namespace DRVL_SDS {
namespace platform {
namespace posix {

// The user id of the account called name; nullopt when there is none or the lookup
// failed. Safe to call from several threads at once.
std::optional<std::uint32_t> UserIdOf(const char* name);

}  // namespace posix
}  // namespace platform
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PLATFORM_POSIX_USER_ACCOUNT_H
