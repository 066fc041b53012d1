/*
 * Runs a pool of threads, each serving one client at a time on its own named pipe instance. Start
 * creates the first instance and hands it to a worker; Work then repeats connect, serve and
 * disconnect on the same handle until the stop event is set. mutex_ guards idle_, workers_ and
 * stopping_, and the worker that takes the last idle place starts another. Stop sets the event and
 * joins the threads, so handler_ and log_ must outlive it.
 */
#include "platform/win32_pipe_server.h"

#include <sddl.h>

#include <system_error>

#include "platform/win32_pipe_stream.h"
#include "platform/win32_text.h"
#include "server/serve_client.h"

namespace dvksvc {
namespace {

// LocalSystem and Administrators: all access. Authenticated users: FILE_GENERIC_READ and
// FILE_GENERIC_WRITE without FILE_CREATE_PIPE_INSTANCE (0x120089 | 0x120116 & ~0x4), so
// that they talk to the service but cannot put up instances of its pipe. Nobody else.
constexpr wchar_t kPipeSecurity[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x12019B;;;AU)";

constexpr DWORD kBufferBytes = 64 * 1024;

}  // namespace

PipeServer::PipeServer(std::wstring pipe_name, const RequestHandler& handler, ServiceLog& log,
                       int initial_workers, int max_workers)
    : pipe_name_(std::move(pipe_name)),
      handler_(handler),
      log_(log),
      initial_workers_(initial_workers),
      max_workers_(max_workers) {}

PipeServer::~PipeServer() {
  Stop();
  // Workers wait on the event and create instances with the descriptor, so both are released only
  // after Stop has joined the threads.
  if (stop_event_ != nullptr) CloseHandle(stop_event_);
  if (descriptor_ != nullptr) LocalFree(descriptor_);
}

// Only the first call may ask for FILE_FLAG_FIRST_PIPE_INSTANCE: with it, creation fails when the
// name exists, as it does once this process has an instance of its own.
HANDLE PipeServer::NewInstance(bool first, DWORD& error) {
  const HANDLE pipe = CreateNamedPipeW(
      pipe_name_.c_str(),
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, kBufferBytes, kBufferBytes, 0, &security_);
  error = pipe == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  return pipe;
}

bool PipeServer::Start(std::string& error) {
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPipeSecurity, SDDL_REVISION_1,
                                                            &descriptor_, nullptr)) {
    error = "security descriptor: " + Win32ErrorText(GetLastError());
    return false;
  }
  security_.nLength = sizeof security_;
  security_.lpSecurityDescriptor = descriptor_;
  security_.bInheritHandle = FALSE;
  // Manual-reset, so that one SetEvent releases every waiting worker and is still seen later by
  // those busy with a client.
  stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD code = ERROR_SUCCESS;
  const HANDLE first = NewInstance(true, code);
  if (first == INVALID_HANDLE_VALUE) {
    error = code == ERROR_ACCESS_DENIED ? "another process holds the pipe"
                                        : "CreateNamedPipe: " + Win32ErrorText(code);
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  StartWorkerLocked(first);
  for (int i = 1; i < initial_workers_; ++i) StartWorkerLocked(INVALID_HANDLE_VALUE);
  return true;
}

// Call with mutex_ held. Takes over pipe and closes it if no thread starts; INVALID_HANDLE_VALUE
// makes the worker create its own instance.
void PipeServer::StartWorkerLocked(HANDLE pipe) {
  if (stopping_ || static_cast<int>(workers_.size()) >= max_workers_) {
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    return;
  }
  ++idle_;
  try {
    workers_.emplace_back([this, pipe] { Work(pipe); });
  } catch (const std::system_error& e) {
    --idle_;  // out of threads: the workers there are go on serving
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    log_.Error(std::string("cannot start a worker: ") + e.what());
  }
}

void PipeServer::Work(HANDLE pipe) {
  DWORD code = ERROR_SUCCESS;
  // The code is kept apart because CreateEventW below may overwrite the last error.
  if (pipe == INVALID_HANDLE_VALUE) pipe = NewInstance(false, code);
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (pipe == INVALID_HANDLE_VALUE || event == nullptr) {
    log_.Error("pipe instance: " +
               Win32ErrorText(pipe == INVALID_HANDLE_VALUE ? code : GetLastError()));
  } else {
    for (;;) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = event;
      ResetEvent(event);
      bool connected = ConnectNamedPipe(pipe, &overlapped) != FALSE;
      if (!connected) {
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED) {
          connected = true;
        } else if (error == ERROR_IO_PENDING) {
          const HANDLE waits[2] = {event, stop_event_};
          if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            // The system may write to overlapped until the cancelled connect has completed, so the
            // blocking call below must return before this stack variable goes away.
            CancelIo(pipe);
            DWORD ignored = 0;
            GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
            break;  // stopping
          }
          DWORD ignored = 0;
          connected = GetOverlappedResult(pipe, &overlapped, &ignored, FALSE) != FALSE;
        } else if (error != ERROR_NO_DATA) {  // ERROR_NO_DATA: the client left already
          log_.Error("ConnectNamedPipe: " + Win32ErrorText(error));
          break;
        }
      }
      if (connected) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // With 16 idle workers the sixteenth concurrent client brings idle_ to 0, and a
          // seventeenth worker starts to wait for the next one. The lock ends with this block,
          // before the client is served.
          if (--idle_ == 0) StartWorkerLocked(INVALID_HANDLE_VALUE);
        }
        PipeStream stream(pipe, event);
        ServeClient(stream, handler_, log_);
        std::lock_guard<std::mutex> lock(mutex_);
        ++idle_;
      }
      DisconnectNamedPipe(pipe);
      if (WaitForSingleObject(stop_event_, 0) == WAIT_OBJECT_0) break;
    }
  }
  if (event != nullptr) CloseHandle(event);
  if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
  // Every way here leaves this worker counted as idle, so the decrement balances the increment in
  // StartWorkerLocked.
  std::lock_guard<std::mutex> lock(mutex_);
  --idle_;
}

void PipeServer::Stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    workers.swap(workers_);
  }
  if (stop_event_ != nullptr) SetEvent(stop_event_);
  // Joined without the lock, since each worker takes mutex_ on its way out and would deadlock
  // against a holder that waits for it.
  for (std::thread& worker : workers) worker.join();
}

}  // namespace dvksvc
