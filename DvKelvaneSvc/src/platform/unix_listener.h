// The listening Unix stream socket of the service: its own abstract socket, or the one that
// systemd socket activation handed over.
#ifndef DVKELVANESVC_PLATFORM_UNIX_LISTENER_H
#define DVKELVANESVC_PLATFORM_UNIX_LISTENER_H

#include <string>

namespace dvksvc {

// Listens on the abstract socket name. Returns the descriptor, or -1 with error set.
int ListenAbstract(const std::string& name, std::string& error);

// The socket handed over by socket activation (LISTEN_PID is this process and LISTEN_FDS
// names at least one descriptor, the first being 3): returns 3 and clears both variables.
// Returns -1 with error empty when there is none, -1 with error set when the handed
// descriptor is not a listening stream socket.
int TakeActivatedSocket(std::string& error);

// Connects to the address that listener listens on without waiting, and closes at once:
// wakes one thread blocked in accept() on it.
void PokeListener(int listener);

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_UNIX_LISTENER_H
