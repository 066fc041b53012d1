/*
 * Turns overlapped pipe operations into blocking calls that take a deadline. Read and WriteAll
 * each start an operation on the shared event and, if it is pending, leave the wait to Complete,
 * which cancels it when time runs out. Because both use the one event, a stream can have only one
 * operation under way at a time.
 */
#include "platform/win32_pipe_stream.h"

#include <algorithm>

namespace dvksvc {
namespace {

DWORD MillisecondsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A deadline already past gives 0, so the wait becomes a poll of the event.
  return left <= 0 ? 0 : static_cast<DWORD>(left);
}

}  // namespace

bool PipeStream::Complete(OVERLAPPED& overlapped, DWORD& transferred, DWORD& error,
                          Clock::time_point deadline) {
  if (WaitForSingleObject(event_, MillisecondsUntil(deadline)) != WAIT_OBJECT_0) {
    CancelIo(pipe_);
    // Waits until the system has let go of overlapped and of the caller's buffer; returning
    // earlier would let it write into memory already reused.
    GetOverlappedResult(pipe_, &overlapped, &transferred, TRUE);
    return false;
  }
  error =
      GetOverlappedResult(pipe_, &overlapped, &transferred, FALSE) ? ERROR_SUCCESS : GetLastError();
  // True means only that the operation finished; error tells whether it succeeded.
  return true;
}

ClientStream::ReadResult PipeStream::Read(char* buffer, std::size_t capacity, std::size_t& got,
                                          Clock::time_point deadline) {
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 20));
  for (;;) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    ResetEvent(event_);
    DWORD transferred = 0;
    DWORD error = ERROR_SUCCESS;
    if (!ReadFile(pipe_, buffer, size, nullptr, &overlapped)) {
      error = GetLastError();
      if (error == ERROR_IO_PENDING && !Complete(overlapped, transferred, error, deadline)) {
        return ReadResult::kTimeout;
      }
    }
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) return ReadResult::kEnd;
    if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) return ReadResult::kError;
    // ERROR_MORE_DATA: the rest of a longer message comes with the next read.
    GetOverlappedResult(pipe_, &overlapped, &transferred, FALSE);
    // The next pass keeps the same deadline, so empty messages do not extend the time allowed.
    if (transferred == 0) continue;  // an empty message
    got = transferred;
    return ReadResult::kData;
  }
}

bool PipeStream::WriteAll(const std::string& bytes, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    ResetEvent(event_);
    DWORD transferred = 0;
    DWORD error = ERROR_SUCCESS;
    // The cap keeps the size within a DWORD. A text of 3,000,000 bytes goes out as 1,048,576,
    // 1,048,576 and 902,848 bytes, each write a message of its own on a message-type pipe.
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - sent, 1u << 20));
    if (!WriteFile(pipe_, bytes.data() + sent, size, nullptr, &overlapped)) {
      error = GetLastError();
      if (error != ERROR_IO_PENDING) return false;
      if (!Complete(overlapped, transferred, error, deadline)) return false;
      if (error != ERROR_SUCCESS) return false;
    } else if (!GetOverlappedResult(pipe_, &overlapped, &transferred, FALSE)) {
      return false;
    }
    sent += transferred;
  }
  return true;
}

void PipeStream::FinishReply(Clock::time_point deadline) {
  // The client closes once it has read the reply. FlushFileBuffers would wait for that
  // read without any bound; this wait has one.
  char discard[512];
  for (;;) {
    std::size_t got = 0;
    // The end of the pipe, the deadline and an error all end the wait alike; whatever the client
    // still sends is dropped.
    if (Read(discard, sizeof discard, got, deadline) != ReadResult::kData) break;
  }
}

}  // namespace dvksvc
