// A named-pipe server inside the test process, on a pipe name of its own, for testing the
// client side of the Win32 platform against Wine's (or Windows') real pipes.
#ifndef DVKELVANESVCINT_TESTS_WIN32_TEST_PIPE_SERVER_H
#define DVKELVANESVCINT_TESTS_WIN32_TEST_PIPE_SERVER_H

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dvk_test {

enum class PipeType { kMessage, kByte };

// How the server ends a connection: flush and disconnect, or just close its handle.
enum class PipeEnding { kDisconnect, kClose };

// One server instance of a fresh pipe name (or of a name given), created at construction so that a
// client can open it at once. Serve() runs handler on a thread of its own once a client connected,
// then ends the connection and closes the instance.
class TestPipeServer {
 public:
  explicit TestPipeServer(PipeType type, DWORD max_instances = 1)
      : TestPipeServer(FreshName(), type, max_instances) {}
  // Serves the pipe name given ("\\.\pipe\NAME").
  TestPipeServer(std::string name, PipeType type, DWORD max_instances = 1)
      : name_(std::move(name)), type_(type), max_instances_(max_instances) {
    instance_ = AddInstance();
  }
  ~TestPipeServer() {
    if (thread_.joinable()) {
      // A server still waiting for its client is let go by a connection that says nothing.
      HANDLE client = ::CreateFileA(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
      if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
      thread_.join();
    }
    if (instance_ != INVALID_HANDLE_VALUE) ::CloseHandle(instance_);
  }
  TestPipeServer(const TestPipeServer&) = delete;
  TestPipeServer& operator=(const TestPipeServer&) = delete;

  const std::string& name() const { return name_; }
  HANDLE instance() const { return instance_; }

  // Creates another instance of the same name (up to max_instances); the caller closes it.
  HANDLE AddInstance() {
    const DWORD mode = type_ == PipeType::kMessage ? PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE
                                                   : PIPE_TYPE_BYTE | PIPE_READMODE_BYTE;
    return ::CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_DUPLEX, mode | PIPE_WAIT, max_instances_,
                              64 * 1024, 64 * 1024, 0, nullptr);
  }

  void Serve(std::function<void(HANDLE)> handler, PipeEnding ending = PipeEnding::kDisconnect) {
    HANDLE pipe = instance_;
    instance_ = INVALID_HANDLE_VALUE;
    thread_ = std::thread([pipe, handler, ending]() {
      // ERROR_NO_DATA: a client connected and closed again before this thread got here; the
      // handler still sees that connection (its reads fail at once).
      if (::ConnectNamedPipe(pipe, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED ||
          ::GetLastError() == ERROR_NO_DATA) {
        handler(pipe);
        if (ending == PipeEnding::kDisconnect) {
          ::FlushFileBuffers(pipe);
          ::DisconnectNamedPipe(pipe);
        }
      }
      ::CloseHandle(pipe);
    });
  }

  // Waits for the connection that Serve() handles to end; a client must have connected.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // Reads one request: in message mode one whole message, in byte mode one chunk.
  static std::string ReadRequest(HANDLE pipe) {
    std::string request;
    std::vector<char> buffer(4096);
    for (;;) {
      DWORD count = 0;
      BOOL ok = ::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr);
      request.append(buffer.data(), count);
      if (ok || ::GetLastError() != ERROR_MORE_DATA) return request;
    }
  }

  static void WriteAll(HANDLE pipe, const std::string& text) {
    DWORD count = 0;
    ::WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
  }

 private:
  static std::string FreshName() {
    static std::atomic<int> counter{0};
    return "\\\\.\\pipe\\dvk-platform-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(counter++);
  }

  std::string name_;
  PipeType type_;
  DWORD max_instances_;
  HANDLE instance_ = INVALID_HANDLE_VALUE;
  std::thread thread_;
};

}  // namespace dvk_test

#endif  // DVKELVANESVCINT_TESTS_WIN32_TEST_PIPE_SERVER_H
