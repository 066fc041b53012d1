#include "server/win32_pipe_server.h"

#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <utility>

#include "platform/win32_text.h"
#include "server/thread_entry.h"

namespace dvksvc {
namespace {

// LocalSystem and Administrators: all access. Authenticated users: FILE_GENERIC_READ and
// FILE_GENERIC_WRITE without FILE_CREATE_PIPE_INSTANCE (0x120089 | 0x120116 & ~0x4), so
// that they talk to the service but cannot put up instances of its pipe. Nobody else.
constexpr wchar_t kPipeSecurity[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x12019B;;;AU)";

constexpr DWORD kBufferBytes = 64 * 1024;
constexpr std::size_t kServingReadBytes = 64 * 1024;
// A parked connection reads into a buffer of its own, small while its client is slow, so
// that a crowd of idle connections costs little memory.
constexpr std::size_t kParkedReadFirst = 4 * 1024;
constexpr std::size_t kParkedReadMost = 64 * 1024;

// An event whose handle has the low bit set: the operation's completion is not queued to
// the port, and the serving thread that started it waits on the event itself.
HANDLE Unported(HANDLE event) {
  return reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(event) | 1);
}

DWORD MillisecondsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<DWORD>(left);
}

// Starts a read or write (start, given the OVERLAPPED) on the serving thread and waits for
// it until wait_ms; past that, cancels it. Returns the operation's error, ERROR_SUCCESS or
// ERROR_MORE_DATA when bytes were moved.
template <typename StartOperation>
DWORD RunWaited(HANDLE pipe, HANDLE event, DWORD wait_ms, DWORD& transferred,
                StartOperation start) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = Unported(event);
  ResetEvent(event);
  transferred = 0;
  if (!start(overlapped)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) return error;
  }
  if (WaitForSingleObject(event, wait_ms) != WAIT_OBJECT_0) {
    CancelIoEx(pipe, &overlapped);
    WaitForSingleObject(event, INFINITE);
  }
  return GetOverlappedResult(pipe, &overlapped, &transferred, FALSE) ? ERROR_SUCCESS
                                                                     : GetLastError();
}

bool IsEnd(DWORD error) { return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED; }

}  // namespace

struct PipeServer::PipeSeat : ServingDoor::Seat {
  explicit PipeSeat(HANDLE manual_reset_event) : event(manual_reset_event) {}
  ~PipeSeat() override {
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    CloseHandle(event);
  }
  HANDLE pipe = INVALID_HANDLE_VALUE;  // made when the thread first waits at the door
  HANDLE event;
  std::vector<char> buffer = std::vector<char>(kServingReadBytes);
};

// A connection that waits on the port: an instance of its own with one operation pending.
// Exactly one thread holds it at a time: the one that starts its operation hands it, by the
// release of pending, to the reader thread that takes the completion (the acquire).
struct PipeServer::Parked final : DeadlineKeeper::Watched {
  struct Io : OVERLAPPED {
    Parked* owner;
  };
  enum class Operation { kRead, kWrite, kLinger };

  Parked(HANDLE instance, std::unique_ptr<ClientConnection> client)
      : pipe(instance), connection(std::move(client)), buffer(kParkedReadFirst) {
    io.owner = this;
  }
  ~Parked() { CloseInstance(); }
  void CloseInstance() {
    if (pipe == INVALID_HANDLE_VALUE) return;
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    pipe = INVALID_HANDLE_VALUE;
  }
  void Interrupt(DeadlineKeeper::Waiting) override { CancelIoEx(pipe, &io); }

  HANDLE pipe;
  std::unique_ptr<ClientConnection> connection;
  std::vector<char> buffer;
  Io io{};
  Operation operation = Operation::kRead;
  // An operation's completion is yet to come through the port: no thread holds it.
  std::atomic<bool> pending{false};
  bool writing = false;    // the deadline watched is the reply's
  bool lingering = false;  // the reply is out: waiting for the client to close
};

PipeServer::PipeServer(std::wstring pipe_name, const RequestHandler& handler, ServiceLog& log,
                       ServeLimits limits, ServingCounts counts, int reader_threads)
    : pipe_name_(std::move(pipe_name)),
      log_(log),
      // The pipe's clients are not told apart by user here: they share one key, with the
      // whole budget as its share.
      budget_(BudgetCapacity(limits), BudgetCapacity(limits), BudgetCapacity(limits) / 16),
      context_{handler, log, budget_, limits},
      reader_count_(reader_threads),
      keeper_(log),
      pool_(*this, log, counts) {}

PipeServer::~PipeServer() {
  Stop();
  if (first_instance_ != INVALID_HANDLE_VALUE) CloseHandle(first_instance_);
  if (port_ != nullptr) CloseHandle(port_);
  if (stop_event_ != nullptr) CloseHandle(stop_event_);
  if (descriptor_ != nullptr) LocalFree(descriptor_);
}

HANDLE PipeServer::NewInstance(bool first, DWORD& error) {
  const HANDLE pipe = CreateNamedPipeW(
      pipe_name_.c_str(),
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, kBufferBytes, kBufferBytes, 0, &security_);
  if (pipe == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return pipe;
  }
  // Every instance may be parked one day; only operations without an own event reach the port.
  if (CreateIoCompletionPort(pipe, port_, 0, 0) == nullptr) {
    error = GetLastError();
    CloseHandle(pipe);
    return INVALID_HANDLE_VALUE;
  }
  error = ERROR_SUCCESS;
  return pipe;
}

Status PipeServer::Start() {
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPipeSecurity, SDDL_REVISION_1,
                                                            &descriptor_, nullptr)) {
    return Status::Error(ErrorCode::kStoreError,
                         "security descriptor: " + Win32ErrorText(GetLastError()));
  }
  security_.nLength = sizeof security_;
  security_.lpSecurityDescriptor = descriptor_;
  security_.bInheritHandle = FALSE;
  stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
  if (stop_event_ == nullptr || port_ == nullptr) {
    return Status::Error(ErrorCode::kStoreError,
                         "CreateIoCompletionPort: " + Win32ErrorText(GetLastError()));
  }
  DWORD code = ERROR_SUCCESS;
  first_instance_ = NewInstance(true, code);
  if (first_instance_ == INVALID_HANDLE_VALUE) {
    return Status::Error(ErrorCode::kStoreError, code == ERROR_ACCESS_DENIED
                                                     ? "another process holds the pipe"
                                                     : "CreateNamedPipe: " + Win32ErrorText(code));
  }
  for (int i = 0; i < reader_count_; ++i) {
    readers_.emplace_back([this] { RunCaught(log_, "reader thread", [this] { ReadParked(); }); });
  }
  pool_.Start();
  return Status::Ok();
}

void PipeServer::Stop() {
  if (stopped_) return;
  stopped_ = true;
  pool_.Stop();
  for (std::size_t i = 0; i < readers_.size(); ++i) {
    PostQueuedCompletionStatus(port_, 0, 0, nullptr);
  }
  for (std::thread& reader : readers_) reader.join();
  readers_.clear();
  // No reader is left: cancel what is pending and take its completions off the port before
  // the OVERLAPPED structures go.
  std::vector<DeadlineKeeper::Watched*> parked = keeper_.TakeAll();
  int pending = 0;
  for (DeadlineKeeper::Watched* item : parked) {
    Parked* connection = static_cast<Parked*>(item);
    if (connection->pending) {
      CancelIoEx(connection->pipe, &connection->io);
      ++pending;
    }
  }
  while (pending > 0) {
    DWORD transferred = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    if (!GetQueuedCompletionStatus(port_, &transferred, &key, &overlapped, 1000) &&
        overlapped == nullptr && GetLastError() == WAIT_TIMEOUT) {
      break;
    }
    if (overlapped == nullptr) continue;
    static_cast<Parked::Io*>(overlapped)->owner->pending.store(false, std::memory_order_release);
    --pending;
  }
  if (pending > 0) {
    log_.Error(std::to_string(pending) + " parked connections did not report their cancel");
  }
  // Every instance is closed before the service says it stopped, so that the name is free.
  // One whose cancelled operation never reported back keeps its memory, which that
  // operation may still write to.
  for (DeadlineKeeper::Watched* item : parked) {
    Parked* connection = static_cast<Parked*>(item);
    if (connection->pending) {
      connection->CloseInstance();
    } else {
      delete connection;
    }
  }
  log_.FlushCounts();
}

std::unique_ptr<ServingDoor::Seat> PipeServer::NewSeat() {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    log_.Error("event: " + Win32ErrorText(GetLastError()));
    return nullptr;
  }
  return std::make_unique<PipeSeat>(event);
}

void PipeServer::WakeWaiting(int count) {
  (void)count;
  SetEvent(stop_event_);
}

ServingDoor::Wait PipeServer::WaitForClient(Seat& seat) {
  PipeSeat& own = static_cast<PipeSeat&>(seat);
  if (own.pipe == INVALID_HANDLE_VALUE) {
    // A new instance listens at once: made only here, at the door, so that no client
    // connects to the instance of a thread that waits its turn.
    const HANDLE first = reinterpret_cast<HANDLE>(InterlockedExchangePointer(
        reinterpret_cast<PVOID*>(&first_instance_), INVALID_HANDLE_VALUE));
    DWORD code = ERROR_SUCCESS;
    own.pipe = first != INVALID_HANDLE_VALUE ? first : NewInstance(false, code);
    if (own.pipe == INVALID_HANDLE_VALUE) {
      log_.Error("pipe instance: " + Win32ErrorText(code));
      return WaitForSingleObject(stop_event_, 50) == WAIT_OBJECT_0 ? Wait::kClosed : Wait::kRetry;
    }
  }
  OVERLAPPED overlapped{};
  overlapped.hEvent = Unported(own.event);
  ResetEvent(own.event);
  if (ConnectNamedPipe(own.pipe, &overlapped)) return Wait::kArrived;
  const DWORD error = GetLastError();
  if (error == ERROR_PIPE_CONNECTED) return Wait::kArrived;
  if (error == ERROR_NO_DATA) {  // the client left already
    DisconnectNamedPipe(own.pipe);
    return Wait::kRetry;
  }
  if (error != ERROR_IO_PENDING) {
    log_.Error("ConnectNamedPipe: " + Win32ErrorText(error));
    return Wait::kClosed;
  }
  const HANDLE waits[2] = {own.event, stop_event_};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
    CancelIoEx(own.pipe, &overlapped);
    WaitForSingleObject(own.event, INFINITE);
    DWORD ignored = 0;
    if (GetOverlappedResult(own.pipe, &overlapped, &ignored, FALSE)) return Wait::kArrived;
    return Wait::kClosed;
  }
  DWORD ignored = 0;
  if (GetOverlappedResult(own.pipe, &overlapped, &ignored, FALSE)) return Wait::kArrived;
  DisconnectNamedPipe(own.pipe);
  return Wait::kRetry;
}

void PipeServer::Serve(Seat& seat) {
  PipeSeat& own = static_cast<PipeSeat&>(seat);
  std::unique_ptr<ClientConnection> connection;
  bool lingering = false;
  try {
    connection = std::make_unique<ClientConnection>(context_, context_.now());
    lingering = ServeAtOnce(own, connection);
  } catch (...) {
    LogEscaped(log_, "serving a connection");
    DisconnectNamedPipe(own.pipe);
    return;
  }
  if (connection) Park(own, std::move(connection), lingering);
}

bool PipeServer::ServeAtOnce(PipeSeat& own, std::unique_ptr<ClientConnection>& connection) {
  // The first bytes, waited for briefly; then whatever else has come already.
  DWORD wait = static_cast<DWORD>(context_.limits.first_read_wait.count());
  for (;;) {
    DWORD got = 0;
    const DWORD error = RunWaited(own.pipe, own.event, wait, got, [&](OVERLAPPED& overlapped) {
      return ReadFile(own.pipe, own.buffer.data(), static_cast<DWORD>(own.buffer.size()), nullptr,
                      &overlapped) != FALSE;
    });
    wait = 0;
    if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
      if (got > 0) connection->Received(std::string_view(own.buffer.data(), got), context_.now());
      if (connection->phase() == ClientConnection::Phase::kReading) continue;
    } else if (IsEnd(error)) {
      connection->Ended();
    } else if (error != ERROR_OPERATION_ABORTED) {
      connection->Broken();
    }
    break;
  }
  // The reply: one message, written at once when it fits the pipe's buffer. Then the
  // client's close, so that disconnecting the instance discards nothing that the client has
  // yet to read; waited for briefly, as the first bytes were.
  bool lingering = false;
  if (connection->phase() == ClientConnection::Phase::kWriting &&
      connection->unsent().size() <= kBufferBytes) {
    const std::string_view reply = connection->unsent();
    DWORD sent = 0;
    const DWORD error =
        RunWaited(own.pipe, own.event, MillisecondsUntil(connection->deadline()), sent,
                  [&](OVERLAPPED& overlapped) {
                    return WriteFile(own.pipe, reply.data(), static_cast<DWORD>(reply.size()),
                                     nullptr, &overlapped) != FALSE;
                  });
    if (error != ERROR_SUCCESS) {
      connection->Broken();
    } else if (connection->Sent(sent) == ClientConnection::Phase::kDone) {
      DWORD ignored = 0;
      DWORD read = ERROR_SUCCESS;
      do {
        read = RunWaited(
            own.pipe, own.event, static_cast<DWORD>(context_.limits.first_read_wait.count()),
            ignored, [&](OVERLAPPED& overlapped) {
              return ReadFile(own.pipe, own.buffer.data(), static_cast<DWORD>(own.buffer.size()),
                              nullptr, &overlapped) != FALSE;
            });
      } while (read == ERROR_SUCCESS || read == ERROR_MORE_DATA);
      lingering = read == ERROR_OPERATION_ABORTED;  // the client keeps its end open
    }
  }
  if (connection->phase() == ClientConnection::Phase::kDone && !lingering) {
    connection.reset();
    DisconnectNamedPipe(own.pipe);
    return false;
  }
  return lingering;
}

// Not over at once: the instance goes with the connection, and the seat makes another.
void PipeServer::Park(PipeSeat& own, std::unique_ptr<ClientConnection> connection, bool lingering) {
  std::unique_ptr<Parked> held;
  try {
    held = std::make_unique<Parked>(own.pipe, std::move(connection));
  } catch (...) {
    LogEscaped(log_, "parking a connection");
    DisconnectNamedPipe(own.pipe);
    return;
  }
  own.pipe = INVALID_HANDLE_VALUE;
  held->lingering = lingering;
  held->writing = held->connection->phase() != ClientConnection::Phase::kReading;
  try {
    keeper_.Watch(
        *held, held->connection->deadline(),
        held->writing ? DeadlineKeeper::Waiting::kReply : DeadlineKeeper::Waiting::kRequest);
  } catch (...) {
    LogEscaped(log_, "parking a connection");
    return;  // held goes, closing the instance
  }
  Continue(held.release());
}

void PipeServer::Continue(Parked* parked) {
  ClientConnection& connection = *parked->connection;
  const Clock::time_point now = context_.now();
  if (connection.phase() != ClientConnection::Phase::kDone && now >= connection.deadline()) {
    connection.Expired();
  }
  if (parked->lingering && now >= connection.deadline()) parked->lingering = false;
  if (connection.phase() == ClientConnection::Phase::kWriting && !parked->writing) {
    parked->writing = true;
    try {
      keeper_.Watch(*parked, connection.deadline(), DeadlineKeeper::Waiting::kReply);
    } catch (...) {
      LogEscaped(log_, "parking a connection");
      Finish(parked);
      return;
    }
  }
  if (connection.phase() == ClientConnection::Phase::kDone && !parked->lingering) {
    Finish(parked);
    return;
  }
  // Once the operation is started, another reader thread may take its completion and
  // finish the connection as soon as the keeper's lock is free: nothing of parked is
  // touched after Guarded.
  DWORD error = ERROR_SUCCESS;
  bool started = false;
  keeper_.Guarded(*parked, [&](bool interrupted) {
    parked->io = Parked::Io{};
    parked->io.owner = parked;
    parked->pending.store(true, std::memory_order_release);
    BOOL done = FALSE;
    if (connection.phase() == ClientConnection::Phase::kWriting) {
      parked->operation = Parked::Operation::kWrite;
      const std::string_view rest = connection.unsent();
      done = WriteFile(parked->pipe, rest.data(), static_cast<DWORD>(rest.size()), nullptr,
                       &parked->io);
    } else {
      parked->operation = parked->lingering ? Parked::Operation::kLinger : Parked::Operation::kRead;
      done = ReadFile(parked->pipe, parked->buffer.data(),
                      static_cast<DWORD>(parked->buffer.size()), nullptr, &parked->io);
    }
    error = done ? ERROR_SUCCESS : GetLastError();
    // Done at once or not, the completion comes through the port.
    started = error == ERROR_SUCCESS || error == ERROR_IO_PENDING || error == ERROR_MORE_DATA;
    if (!started) {
      parked->pending.store(false, std::memory_order_relaxed);  // still held here
    } else if (interrupted) {
      CancelIoEx(parked->pipe, &parked->io);
    }
  });
  if (!started) Completed(parked, error, 0);
}

void PipeServer::Completed(Parked* parked, DWORD error, DWORD transferred) {
  try {
    Advance(parked, error, transferred);
  } catch (...) {
    LogEscaped(log_, "serving a connection");
    parked->connection->Broken();
    parked->lingering = false;
  }
  Continue(parked);
}

void PipeServer::Advance(Parked* parked, DWORD error, DWORD transferred) {
  ClientConnection& connection = *parked->connection;
  switch (parked->operation) {
    case Parked::Operation::kRead:
      if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
        if (transferred > 0) {
          connection.Received(std::string_view(parked->buffer.data(), transferred), context_.now());
        }
        if (transferred == parked->buffer.size() && parked->buffer.size() < kParkedReadMost) {
          parked->buffer.resize(parked->buffer.size() * 2);
        }
      } else if (IsEnd(error)) {
        connection.Ended();
      } else if (error != ERROR_OPERATION_ABORTED) {  // aborted: the deadline, seen next
        connection.Broken();
      }
      break;
    case Parked::Operation::kWrite:
      if (error == ERROR_SUCCESS) {
        if (connection.Sent(transferred) == ClientConnection::Phase::kDone) {
          parked->lingering = true;
        }
      } else if (error != ERROR_OPERATION_ABORTED) {
        connection.Broken();
      }
      break;
    case Parked::Operation::kLinger:
      if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) parked->lingering = false;
      break;
  }
}

void PipeServer::Finish(Parked* parked) {
  keeper_.Forget(*parked);
  delete parked;
}

void PipeServer::ReadParked() {
  for (;;) {
    DWORD transferred = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const BOOL ok = GetQueuedCompletionStatus(port_, &transferred, &key, &overlapped, INFINITE);
    if (overlapped == nullptr) {
      if (!ok) log_.Error("GetQueuedCompletionStatus: " + Win32ErrorText(GetLastError()));
      return;  // stopping
    }
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // The completion hands the connection to this thread.
    Parked* parked = static_cast<Parked::Io*>(overlapped)->owner;
    parked->pending.exchange(false, std::memory_order_acquire);
    Completed(parked, error, transferred);
  }
}

}  // namespace dvksvc
