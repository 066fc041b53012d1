#include "server/unix_server.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/unix_listener.h"

namespace dvksvc {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

struct SocketSeat : ServingDoor::Seat {
  int fd = -1;  // the connection accepted, until Serve takes it
};

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// A connection outside the serving threads: in the epoll set, or with the reader thread
// that it woke.
struct UnixServer::Parked final : DeadlineKeeper::Watched {
  Parked(int socket, const ServeContext& context, std::string refusal)
      : fd(socket), connection(context, Clock::now(), std::move(refusal)) {}
  ~Parked() { close(fd); }
  // Wakes the wait: a reading client sees the end of its input, a writing one a broken
  // connection, and the thread woken finds the time up.
  void Interrupt() override { shutdown(fd, writing ? SHUT_RDWR : SHUT_RD); }

  const int fd;
  ClientConnection connection;
  bool writing = false;
};

UnixServer::UnixServer(int listener, const RequestHandler& handler, ServiceLog& log,
                       PeerAccess access, ServeLimits limits, ServingCounts counts,
                       int reader_threads)
    : listener_(listener),
      log_(log),
      access_(std::move(access)),
      budget_(std::max(limits.max_held_request_bytes, limits.max_request_bytes)),
      context_{handler, log, budget_, limits},
      reader_count_(reader_threads),
      pool_(*this, log, counts) {}

UnixServer::~UnixServer() {
  Stop();
  if (epoll_ >= 0) close(epoll_);
  if (stop_event_ >= 0) close(stop_event_);
}

bool UnixServer::Start(std::string& error) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  stop_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;  // level-triggered: once written, it wakes every reader thread
  event.data.ptr = nullptr;
  if (epoll_ < 0 || stop_event_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, stop_event_, &event)) {
    error = Errno("epoll");
    return false;
  }
  for (int i = 0; i < reader_count_; ++i) readers_.emplace_back([this] { ReadParked(); });
  pool_.Start();
  return true;
}

void UnixServer::Stop() {
  if (stopped_) return;
  stopped_ = true;
  pool_.Stop();
  if (stop_event_ >= 0) {
    const std::uint64_t one = 1;
    if (write(stop_event_, &one, sizeof one) < 0) log_.Error(Errno("stop event"));
  }
  for (std::thread& reader : readers_) reader.join();
  readers_.clear();
  for (DeadlineKeeper::Watched* item : keeper_.TakeAll()) delete static_cast<Parked*>(item);
  close(listener_);
}

std::unique_ptr<ServingDoor::Seat> UnixServer::NewSeat() { return std::make_unique<SocketSeat>(); }

ServingDoor::Wait UnixServer::WaitForClient(Seat& seat) {
  const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    static_cast<SocketSeat&>(seat).fd = fd;
    return Wait::kArrived;
  }
  const int error = errno;
  if (error == EINTR || error == ECONNABORTED) return Wait::kRetry;
  log_.Error(std::string("accept: ") + std::strerror(error));
  if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let others close
    return Wait::kRetry;
  }
  return Wait::kClosed;
}

void UnixServer::WakeWaiting(int count) {
  // Each thread blocked in accept() takes one connection and then sees the stop.
  for (int i = 0; i < count; ++i) PokeListener(listener_);
}

// The first read blocks, bounded by a short wait: a thread that sleeps in recv() is woken
// straight into its read, and the usual client's request is there at once.
void UnixServer::Serve(Seat& seat) {
  const int fd = static_cast<SocketSeat&>(seat).fd;
  static_cast<SocketSeat&>(seat).fd = -1;
  auto parked = std::make_unique<Parked>(fd, context_, access_.Check(fd));
  const auto wait =
      std::chrono::duration_cast<std::chrono::microseconds>(context_.limits.first_read_wait)
          .count();
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(wait / 1000000);
  timeout.tv_usec = static_cast<suseconds_t>(wait % 1000000);
  char chunk[kReadChunk];
  ssize_t n = -1;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0) {
    do {
      n = recv(fd, chunk, sizeof chunk, 0);
    } while (n < 0 && errno == EINTR);
  }
  if (n > 0) {
    parked->connection.Received(std::string_view(chunk, static_cast<std::size_t>(n)), Clock::now());
  } else if (n == 0) {
    parked->connection.Ended(Clock::now());
  } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
    parked->connection.Broken();
  }
  const Want want = Advance(*parked);
  if (want == Want::kNothing) return;  // parked goes, closing the connection
  Park(parked.release(), want, true);
}

UnixServer::Want UnixServer::Advance(Parked& parked) {
  ClientConnection& connection = parked.connection;
  char chunk[kReadChunk];
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (connection.phase() != ClientConnection::Phase::kDone && now >= connection.deadline()) {
      connection.Expired(now);
    }
    switch (connection.phase()) {
      case ClientConnection::Phase::kReading: {
        const ssize_t n = recv(parked.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
          connection.Received(std::string_view(chunk, static_cast<std::size_t>(n)), now);
        } else if (n == 0) {
          connection.Ended(now);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
          return Want::kRead;
        } else if (errno != EINTR) {
          connection.Broken();
        }
        break;
      }
      case ClientConnection::Phase::kWriting: {
        const std::string_view rest = connection.unsent();
        const ssize_t n = send(parked.fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          connection.Sent(static_cast<std::size_t>(n), now);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          return Want::kWrite;
        } else if (n < 0 && errno != EINTR) {
          connection.Broken();
        }
        break;
      }
      case ClientConnection::Phase::kDone:
        return Want::kNothing;
    }
  }
}

void UnixServer::Park(Parked* parked, Want want, bool first) {
  const bool writing = want == Want::kWrite;
  if (first || writing != parked->writing) {
    parked->writing = writing;
    keeper_.Watch(*parked, parked->connection.deadline());
  }
  epoll_event event{};
  event.events = (writing ? EPOLLOUT : EPOLLIN) | EPOLLONESHOT;
  event.data.ptr = parked;
  if (epoll_ctl(epoll_, first ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, parked->fd, &event) != 0) {
    log_.Error(Errno("epoll_ctl"));
    Finish(parked);
  }
}

void UnixServer::Finish(Parked* parked) {
  keeper_.Forget(*parked);
  delete parked;  // closing the descriptor also takes it out of the epoll set
}

void UnixServer::ReadParked() {
  for (;;) {
    epoll_event event{};
    const int n = epoll_wait(epoll_, &event, 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      log_.Error(Errno("epoll_wait"));
      return;
    }
    if (n == 0) continue;
    if (event.data.ptr == nullptr) return;  // stopping
    Parked* parked = static_cast<Parked*>(event.data.ptr);
    const Want want = Advance(*parked);
    if (want == Want::kNothing) {
      Finish(parked);
    } else {
      Park(parked, want, false);
    }
  }
}

}  // namespace dvksvc
