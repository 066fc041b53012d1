// The pipe client: one connection per exchange with the storage service.
#ifndef DVKELVANESVCINT_LINK_PIPE_CLIENT_H
#define DVKELVANESVCINT_LINK_PIPE_CLIENT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "sdswire/protocol.h"

namespace DRVL_SDS {
namespace link {

// How long one wait for a busy pipe lasts.
constexpr std::uint32_t kPipeBusyWaitMs = 5000;
// One read takes up to this many bytes: a whole reply within the service's default limit.
constexpr std::uint32_t kReceiveBufferSize = sdswire::kDefaultMaxReplyBytes;
// A reply that grows past this many bytes fails the exchange.
constexpr std::size_t kMaxReplySize = sdswire::kLargestReplyBytes;
// Up to this many bytes not yet scanned, the reply is scanned before the client looks for
// more bytes already there: such a scan costs less than the look (a call into the system).
constexpr std::size_t kScannedBeforeALook = 512;

// Makes sure the service is started, connects to pipe_name (waiting while it is busy, in
// waits of kPipeBusyWaitMs), refuses a server that is not the service, writes request whole
// and appends the reply to reply, then closes the connection.
//
// The reply is read until the service closes its end, or until it holds one complete JSON
// value (or cannot become one) and no more bytes are there yet: bytes that came with the
// value, or right behind a value longer than kScannedBeforeALook, are kept. Each chunk
// read is kept up to its first zero byte.
//
// Returns false when no connection could be made, the server was refused (nothing is
// written then), a write failed, or the reply grew past kMaxReplySize (reply is then left
// as it was). True otherwise: the request was sent whole, and the reply may still be
// empty or cut if the service closed or a read failed.
bool PipeTransact(platform::Platform& platform, const std::string& pipe_name,
                  const std::string& request, std::string& reply);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_PIPE_CLIENT_H
