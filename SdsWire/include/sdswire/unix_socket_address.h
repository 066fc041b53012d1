// The Linux form of the service's endpoint: the abstract Unix stream socket NAME, whose
// sun_path is one zero byte followed by the name's bytes, with no terminating zero, and
// whose address length ends with the name's last byte (trailing zeros would be part of
// the name). Built here alone, for the client that connects and the service that listens.
#ifndef SDSWIRE_UNIX_SOCKET_ADDRESS_H
#define SDSWIRE_UNIX_SOCKET_ADDRESS_H

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <string_view>

namespace sdswire {

// The longest name an abstract socket address holds.
constexpr std::size_t kMaxAbstractNameBytes = sizeof(sockaddr_un::sun_path) - 1;

// Fills *address and *length for the abstract socket name. False, touching neither, when
// name is empty or longer than kMaxAbstractNameBytes.
bool AbstractSocketAddress(std::string_view name, sockaddr_un* address, socklen_t* length);

}  // namespace sdswire

#endif  // SDSWIRE_UNIX_SOCKET_ADDRESS_H
