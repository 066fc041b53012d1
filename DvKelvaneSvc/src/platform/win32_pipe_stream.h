// A ClientStream over one connected instance of the service's named pipe, with overlapped
// reads and writes so that every wait has a deadline.
#ifndef DVKELVANESVC_PLATFORM_WIN32_PIPE_STREAM_H
#define DVKELVANESVC_PLATFORM_WIN32_PIPE_STREAM_H

#include <windows.h>

#include "server/client_stream.h"

namespace dvksvc {

class PipeStream : public ClientStream {
 public:
  // pipe: a connected instance opened for overlapped I/O; event: a manual-reset event for
  // the waits. Neither is owned.
  PipeStream(HANDLE pipe, HANDLE event) : pipe_(pipe), event_(event) {}

  ReadResult Read(char* buffer, std::size_t capacity, std::size_t& got,
                  Clock::time_point deadline) override;
  bool WriteAll(const std::string& bytes, Clock::time_point deadline) override;

  // Waits until deadline at most for the client to close its end after it read the reply,
  // so that disconnecting the instance discards nothing that the client has yet to read.
  void FinishReply(Clock::time_point deadline) override;

 private:
  // Waits for the pending operation; false (the operation cancelled) at the deadline.
  bool Complete(OVERLAPPED& overlapped, DWORD& transferred, DWORD& error,
                Clock::time_point deadline);

  HANDLE pipe_;
  HANDLE event_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_WIN32_PIPE_STREAM_H
