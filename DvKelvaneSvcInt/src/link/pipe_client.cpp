#include "link/pipe_client.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "link/peer_check.h"
#include "link/receive_buffer.h"
#include "link/service_start.h"
#include "sdswire/json_frame.h"

namespace DRVL_SDS {
namespace link {
namespace {

using platform::ErrorCode;
using platform::kErrorSuccess;
using platform::PipeHandle;
using platform::Platform;

// Closes the connection on every path out.
class OpenPipe {
 public:
  OpenPipe(Platform& platform, PipeHandle pipe) : platform_(platform), pipe_(pipe) {}
  ~OpenPipe() { platform_.ClosePipe(pipe_); }
  OpenPipe(const OpenPipe&) = delete;
  OpenPipe& operator=(const OpenPipe&) = delete;

 private:
  Platform& platform_;
  PipeHandle pipe_;
};

bool Connect(Platform& platform, const std::string& pipe_name, PipeHandle* pipe) {
  for (;;) {
    const ErrorCode result = platform.OpenPipe(pipe_name, pipe);
    if (result == kErrorSuccess) return true;
    if (result != platform::kErrorPipeBusy) return false;
    if (platform.WaitPipe(pipe_name, kPipeBusyWaitMs) != kErrorSuccess) return false;
  }
}

bool WriteWhole(Platform& platform, PipeHandle pipe, const std::string& request) {
  const char* next = request.data();
  std::size_t outstanding = request.size();
  while (outstanding > 0) {
    const std::uint32_t count = static_cast<std::uint32_t>(
        std::min<std::size_t>(outstanding, std::numeric_limits<std::uint32_t>::max()));
    std::uint32_t written = 0;
    if (platform.WritePipe(pipe, next, count, &written) != kErrorSuccess) return false;
    if (written == 0 || written > count) return false;  // no progress: would never end
    next += written;
    outstanding -= written;
  }
  return true;
}

// Reads until the reply is one complete JSON value (or never can be), the service closes,
// or a read fails. False only when the reply grows past kMaxReplySize.
//
// The reply is scanned for the end of its value only where the next read might wait: while
// more bytes, or the service's close, are there already, they are read unscanned, and a
// close ends the reply without a scan. So a service that closes after its reply is never
// waited for on a scan, and one that keeps its end open is still answered at once. A short
// reply is scanned before the look, which would cost more than its scan.
bool ReceiveReply(Platform& platform, PipeHandle pipe, std::string& reply) {
  const ReceiveBuffer receive_buffer;
  char* const buffer = receive_buffer.data();
  const std::size_t start = reply.size();
  sdswire::JsonFrameScanner scanner;
  std::size_t scanned = start;  // reply[start, scanned) has been fed to the scanner
  const auto scanned_to_an_end = [&] {
    scanner.Feed(std::string_view(reply).substr(scanned));
    scanned = reply.size();
    return scanner.status() != sdswire::JsonFrameScanner::Status::kIncomplete;
  };
  // Whether to look for what is there already before a read that may wait. Not before the
  // first read, which has nothing to scan, nor after kErrorMoreData: the rest is there.
  bool look_first = false;
  for (;;) {
    std::uint32_t received = 0;
    ErrorCode result = platform::kErrorNoData;
    if (look_first) {
      if (reply.size() - scanned <= kScannedBeforeALook && scanned_to_an_end()) break;
      result = platform.ReadPipeIfReady(pipe, buffer, kReceiveBufferSize, &received);
      if (result == platform::kErrorNoData && scanned_to_an_end()) break;
    }
    if (result == platform::kErrorNoData) {
      result = platform.ReadPipe(pipe, buffer, kReceiveBufferSize, &received);
    }
    if (result != kErrorSuccess && result != platform::kErrorMoreData) break;
    received = std::min(received, kReceiveBufferSize);
    const void* zero = std::memchr(buffer, '\0', received);
    const std::size_t kept =
        zero == nullptr ? received
                        : static_cast<std::size_t>(static_cast<const char*>(zero) - buffer);
    if (reply.size() - start + kept > kMaxReplySize) {
      reply.resize(start);
      return false;
    }
    reply.append(buffer, kept);
    if (received == 0) break;  // an empty message: the service has nothing more to say
    look_first = result != platform::kErrorMoreData;
  }
  return true;
}

}  // namespace

bool PipeTransact(Platform& platform, const std::string& pipe_name, const std::string& request,
                  std::string& reply) {
  EnsureServiceStarted(platform);
  PipeHandle pipe;
  if (!Connect(platform, pipe_name, &pipe)) return false;
  OpenPipe open_pipe(platform, pipe);
  // A pipe of byte type refuses message mode; its reply is read to its end all the same.
  platform.SetPipeMessageReadMode(pipe);
  if (!PeerIsTheService(platform, pipe)) return false;
  if (!WriteWhole(platform, pipe, request)) return false;
  return ReceiveReply(platform, pipe, reply);
}

}  // namespace link
}  // namespace DRVL_SDS
