/*
 * Builds the address of an abstract Unix socket, whose name follows a zero byte and ends by length
 * alone: three bytes give the offset plus 4.
 */
#include "sdswire/unix_socket_address.h"

#include <cstring>

namespace sdswire {

bool AbstractSocketAddress(std::string_view name, sockaddr_un* address, socklen_t* length) {
  if (name.empty() || name.size() > kMaxAbstractNameBytes) return false;
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path + 1, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

}  // namespace sdswire
