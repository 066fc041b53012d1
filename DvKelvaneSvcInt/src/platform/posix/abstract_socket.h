// Pipe names as Linux abstract Unix stream sockets: "\\.\pipe\NAME" is the socket whose
// sun_path is one zero byte followed by NAME.
#ifndef DVKELVANESVCINT_PLATFORM_POSIX_ABSTRACT_SOCKET_H
#define DVKELVANESVCINT_PLATFORM_POSIX_ABSTRACT_SOCKET_H

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include "platform/platform.h"

namespace DRVL_SDS {
namespace platform {
namespace posix {

// The address of the abstract socket for pipe_name, with its exact length (the name is
// not zero-terminated). False when pipe_name lacks the pipe prefix, names nothing, or is
// too long for sun_path.
bool AbstractSocketAddress(const std::string& pipe_name, sockaddr_un* address, socklen_t* length);

// Connects a new blocking stream socket to the listener of pipe_name, waiting for room in
// a full backlog no longer than one clock tick. On success *fd is the connected socket, for
// SendSome and ReceiveSome. kErrorPipeBusy: the listener's backlog is full.
// kErrorFileNotFound: nobody listens on the name. kErrorInvalidName: not a pipe name.
ErrorCode ConnectToPipe(const std::string& pipe_name, int* fd);

// As ConnectToPipe, waiting up to timeout_ms for room in a full backlog; the kernel wakes
// the wait as soon as there is room. On success *fd holds the connection made.
// kErrorSemTimeout: still busy at the end. Other codes: those of ConnectToPipe.
ErrorCode ConnectWhenFree(const std::string& pipe_name, std::uint32_t timeout_ms, int* fd);

// Sends up to size bytes, waiting while the socket's buffer is full; never raises SIGPIPE.
// On success *sent holds the count taken, at least one unless size is zero.
ErrorCode SendSome(int fd, const char* data, std::uint32_t size, std::uint32_t* sent);

// Waits for bytes, without a bound, and receives up to size of them. kErrorBrokenPipe when the peer
// closed.
ErrorCode ReceiveSome(int fd, char* buffer, std::uint32_t size, std::uint32_t* received);

// As ReceiveSome, in one call that never waits: kErrorNoData when neither bytes nor the
// peer's close are there yet.
ErrorCode ReceiveSomeIfReady(int fd, char* buffer, std::uint32_t size, std::uint32_t* received);

}  // namespace posix
}  // namespace platform
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PLATFORM_POSIX_ABSTRACT_SOCKET_H
