// The listening Unix stream socket of the service: its own abstract socket, or the one that
// systemd socket activation handed over.
#ifndef DVKELVANESVC_PLATFORM_UNIX_LISTENER_H
#define DVKELVANESVC_PLATFORM_UNIX_LISTENER_H

#include <string>

#include "store/status.h"

namespace dvksvc {

// Listens on the abstract socket name: listener is the descriptor. BAD_VALUE for a name the
// socket cannot have, STORE_ERROR when it cannot listen (another process does, or the
// system refuses), listener then -1.
Status ListenAbstract(const std::string& name, int& listener);

// The socket handed over by socket activation (LISTEN_PID is this process and LISTEN_FDS
// names at least one descriptor, the first being 3): listener is 3, and both variables are
// cleared. OK with listener -1 when there is none; STORE_ERROR when the handed descriptor
// is not a listening stream socket.
Status TakeActivatedSocket(int& listener);

// Connects to the address that listener listens on without waiting, and closes at once:
// wakes one thread blocked in accept() on it.
void PokeListener(int listener);

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_UNIX_LISTENER_H
