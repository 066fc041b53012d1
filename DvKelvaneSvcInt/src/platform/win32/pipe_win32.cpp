// The pipe client's calls on Windows: synchronous named-pipe I/O, no overlapped structures.

#include <optional>
#include <string>

#include "platform/win32/win32_platform.h"
#include "platform/win32/windows_api.h"

namespace DRVL_SDS {
namespace platform {
namespace {

HANDLE ToHandle(PipeHandle pipe) { return reinterpret_cast<HANDLE>(pipe.value); }

}  // namespace

ErrorCode Win32Platform::OpenPipe(const std::string& name, PipeHandle* pipe) {
  // Identification level only: whatever serves the pipe may learn who the caller is, but
  // cannot impersonate it.
  HANDLE handle =
      ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  pipe->value = reinterpret_cast<std::uintptr_t>(handle);
  return kErrorSuccess;
}

ErrorCode Win32Platform::WaitPipe(const std::string& name, std::uint32_t timeout_ms) {
  if (!::WaitNamedPipeA(name.c_str(), timeout_ms)) return ::GetLastError();
  return kErrorSuccess;
}

ErrorCode Win32Platform::SetPipeMessageReadMode(PipeHandle pipe) {
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!::SetNamedPipeHandleState(ToHandle(pipe), &mode, nullptr, nullptr)) {
    return ::GetLastError();
  }
  return kErrorSuccess;
}

namespace {

// The owner of the pipe, which its first instance's creator gave it, in SID text form;
// nothing when it cannot be read. The connection's read access includes the right to read it.
std::optional<std::string> PipeOwner(HANDLE pipe) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::string> text;
  char* sid_text = nullptr;
  if (owner != nullptr && ::ConvertSidToStringSidA(owner, &sid_text)) {
    text = sid_text;
    ::LocalFree(sid_text);
  }
  ::LocalFree(descriptor);
  return text;
}

}  // namespace

ErrorCode Win32Platform::QueryPipePeer(PipeHandle pipe, PipePeer* peer) {
  ULONG process_id = 0;
  if (!::GetNamedPipeServerProcessId(ToHandle(pipe), &process_id)) return ::GetLastError();
  peer->process_id = static_cast<std::uint32_t>(process_id);
  peer->owner = PipeOwner(ToHandle(pipe));
  return kErrorSuccess;
}

std::optional<std::uint32_t> Win32Platform::CallerUserId() { return std::nullopt; }

std::optional<std::uint32_t> Win32Platform::ServiceAccountUserId() { return std::nullopt; }

ErrorCode Win32Platform::WritePipe(PipeHandle pipe, const char* data, std::uint32_t size,
                                   std::uint32_t* written) {
  DWORD count = 0;
  BOOL ok = ::WriteFile(ToHandle(pipe), data, size, &count, nullptr);
  *written = count;
  if (!ok) return ::GetLastError();
  return kErrorSuccess;
}

ErrorCode Win32Platform::ReadPipe(PipeHandle pipe, char* buffer, std::uint32_t size,
                                  std::uint32_t* received) {
  DWORD count = 0;
  BOOL ok = ::ReadFile(ToHandle(pipe), buffer, size, &count, nullptr);
  ErrorCode error = ok ? kErrorSuccess : ::GetLastError();
  // A server that disconnected has closed its end as much as one that closed its handle.
  if (error == ERROR_PIPE_NOT_CONNECTED) error = kErrorBrokenPipe;
  // Only a full chunk of a longer message (kErrorMoreData) stores bytes on failure.
  *received = (ok || error == kErrorMoreData) ? count : 0;
  return error;
}

// Never looks. The service writes a reply as one message and keeps its end open until the
// client closes, so after a message's end a read would wait all the same: PeekNamedPipe
// would cost a call each time and spare nothing. Within a message, kErrorMoreData already
// tells that the rest is there.
ErrorCode Win32Platform::ReadPipeIfReady(PipeHandle, char*, std::uint32_t,
                                         std::uint32_t* received) {
  *received = 0;
  return kErrorNoData;
}

void Win32Platform::ClosePipe(PipeHandle pipe) { ::CloseHandle(ToHandle(pipe)); }

}  // namespace platform
}  // namespace DRVL_SDS
