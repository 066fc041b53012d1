// A ClientStream over one connected Unix stream socket, which it closes when destroyed.
#ifndef DVKELVANESVC_PLATFORM_UNIX_SOCKET_STREAM_H
#define DVKELVANESVC_PLATFORM_UNIX_SOCKET_STREAM_H

#include "server/client_stream.h"

namespace dvksvc {

class UnixSocketStream : public ClientStream {
 public:
  explicit UnixSocketStream(int fd) : fd_(fd) {}
  ~UnixSocketStream() override;
  UnixSocketStream(const UnixSocketStream&) = delete;
  UnixSocketStream& operator=(const UnixSocketStream&) = delete;

  ReadResult Read(char* buffer, std::size_t capacity, std::size_t& got,
                  Clock::time_point deadline) override;
  bool WriteAll(const std::string& bytes, Clock::time_point deadline) override;

 private:
  // Bounds the next blocking recv or send (option SO_RCVTIMEO or SO_SNDTIMEO) by deadline;
  // false when the deadline has passed.
  bool SetTimeout(int option, Clock::time_point deadline);
  int fd_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_UNIX_SOCKET_STREAM_H
