// One client connection as the serving code sees it, whatever carries it (a Unix socket,
// a named pipe, a test's script).
#ifndef DVKELVANESVC_SERVER_CLIENT_STREAM_H
#define DVKELVANESVC_SERVER_CLIENT_STREAM_H

#include <chrono>
#include <cstddef>
#include <string>

namespace dvksvc {

using Clock = std::chrono::steady_clock;

class ClientStream {
 public:
  enum class ReadResult {
    kData,     // got holds the count of bytes read, at least one
    kEnd,      // the client will send nothing more
    kTimeout,  // nothing came before the deadline
    kError,
  };

  virtual ~ClientStream() = default;
  // Reads what has arrived, up to capacity bytes, waiting until deadline at most.
  virtual ReadResult Read(char* buffer, std::size_t capacity, std::size_t& got,
                          Clock::time_point deadline) = 0;
  // Writes all of bytes, waiting until deadline at most; false when it could not, and
  // then the connection is to be dropped.
  virtual bool WriteAll(const std::string& bytes, Clock::time_point deadline) = 0;
  // Called once the whole reply is written, before the connection goes: makes sure that the
  // client can read all of it, waiting until deadline at most.
  virtual void FinishReply(Clock::time_point deadline) { (void)deadline; }
  // The current time on the clock that deadlines are measured by.
  virtual Clock::time_point Now() const { return Clock::now(); }
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_CLIENT_STREAM_H
