#include "server/unix_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/unix_listener.h"
#include "sdswire/reply_text.h"
#include "server/thread_entry.h"

namespace dvksvc {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

struct SocketSeat : ServingDoor::Seat {
  int fd = -1;  // the connection accepted, until Serve takes it
};

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// A connection outside the serving threads: in the epoll set, or with the reader thread
// that it woke. Exactly one thread holds it at a time. The hand-off through the epoll set
// is made under hand_off: the parking thread arms the descriptor with it held, and the
// reader thread woken takes it before anything else, so that the reader starts only once
// the parking thread is done with the connection, and sees all it wrote.
struct UnixServer::Parked final : DeadlineKeeper::Watched {
  Parked(int socket, const ServeContext& context, PeerConnections::Entry held_entry, Status refusal)
      : fd(socket),
        entry(std::move(held_entry)),
        connection(context, context.now(), entry.peer(), std::move(refusal)) {}
  ~Parked() { close(fd); }
  // Wakes the wait: a reading client sees the end of its input, a writing one a broken
  // connection, and the thread woken finds the time up. A read deadline that fires after
  // the reply was made only shuts the reading side, which the reply does not need.
  void Interrupt(DeadlineKeeper::Waiting waiting) override {
    shutdown(fd, waiting == DeadlineKeeper::Waiting::kReply ? SHUT_RDWR : SHUT_RD);
  }

  const int fd;
  PeerConnections::Entry entry;  // counts the connection against its peer's cap
  ClientConnection connection;
  std::mutex hand_off;
  bool in_set = false;  // under hand_off: armed in the epoll set, no thread holds it
  // The holder's own: what the keeper watches it for, and whether the epoll set knows fd.
  Want watched_for = Want::kNothing;
  Clock::time_point watched_until;
  bool registered = false;
  // Whether a blocking read of fd ends within first_read_wait (BoundReads).
  bool reads_bounded = false;
};

UnixServer::UnixServer(int listener, const RequestHandler& handler, ServiceLog& log,
                       PeerAccess access, ServeLimits limits, ServingCounts counts,
                       int reader_threads, DeadlineKeeper::Now now)
    : listener_(listener),
      log_(log),
      access_(std::move(access)),
      budget_(BudgetCapacity(limits), BudgetCapacity(limits) / 2, BudgetCapacity(limits) / 16),
      connections_(limits.max_peer_connections),
      context_{handler, log, budget_, limits, now},
      reader_count_(reader_threads),
      keeper_(log, now),
      pool_(*this, log, counts) {}

UnixServer::~UnixServer() {
  Stop();
  if (stop_event_ >= 0) {
    if (epoll_ >= 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, stop_event_, nullptr);
    close(stop_event_);
  }
  if (epoll_ >= 0) close(epoll_);
  if (reserve_fd_ >= 0) close(reserve_fd_);
}

Status UnixServer::Start() {
  reserve_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  stop_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;  // level-triggered: once written, it wakes every reader thread
  event.data.ptr = nullptr;
  if (reserve_fd_ < 0 || epoll_ < 0 || stop_event_ < 0 ||
      epoll_ctl(epoll_, EPOLL_CTL_ADD, stop_event_, &event)) {
    return Status::Error(ErrorCode::kStoreError, Errno("epoll"));
  }
  for (int i = 0; i < reader_count_; ++i) {
    readers_.emplace_back([this] { RunCaught(log_, "reader thread", [this] { ReadParked(); }); });
  }
  pool_.Start();
  return Status::Ok();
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
  // Every connection left is parked: no thread holds it any more.
  for (DeadlineKeeper::Watched* item : keeper_.TakeAll()) {
    Close(Take(static_cast<Parked*>(item)));
  }
  close(listener_);
  log_.FlushCounts();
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
  accept_errors_.Note(std::string("accept: ") + std::strerror(error));
  if (error == EMFILE || error == ENFILE) {
    ShedOneClient();
    return Wait::kRetry;
  }
  if (error == ENOBUFS || error == ENOMEM) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let others free memory
    return Wait::kRetry;
  }
  return Wait::kClosed;
}

// The client waiting first is taken with the reserve descriptor, told why and closed, so
// that the backlog moves and accept() does not fail at once again.
void UnixServer::ShedOneClient() {
  std::unique_lock<std::mutex> lock(reserve_mutex_);
  if (reserve_fd_ >= 0) {
    close(reserve_fd_);
    reserve_fd_ = -1;
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 0) == 1) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        const std::string reply = sdswire::ErrorReply(
            ErrorCode::kTooLarge,
            "the service has no descriptor left for another connection; try again");
        send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close(fd);
      }
    }
    reserve_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  if (reserve_fd_ < 0) {
    // Another thread took the descriptor freed: wait for connections to end, not in a loop.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lock.lock();
    if (reserve_fd_ < 0) reserve_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
}

void UnixServer::WakeWaiting(int count) {
  // Each thread blocked in accept() takes one connection and then sees the stop.
  waking_ = true;
  for (int i = 0; i < count; ++i) PokeListener(listener_);
}

// The first read takes what is there; only when nothing is does it block, bounded by a short
// wait: a thread that sleeps in recv() is woken straight into its read.
void UnixServer::Serve(Seat& seat) {
  const int fd = static_cast<SocketSeat&>(seat).fd;
  static_cast<SocketSeat&>(seat).fd = -1;
  std::unique_ptr<Parked> held;
  try {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) peer.uid = ~uid_t{0};
    if (waking_ && peer.pid == getpid()) {
      close(fd);  // the stop's own wake-up call: no client
      return;
    }
    Status refusal = access_.Check(fd);
    PeerConnections::Entry entry = connections_.Enter(peer.uid);
    if (refusal.ok() && !entry.entered()) {
      refusal = Status::Error(ErrorCode::kTooLarge,
                              "user " + std::to_string(peer.uid) + " holds " +
                                  std::to_string(connections_.cap()) +
                                  " connections, the most one user may hold at once; try again");
    }
    held = std::make_unique<Parked>(fd, context_, std::move(entry), std::move(refusal));
  } catch (...) {
    LogEscaped(log_, "taking a connection");
    close(fd);
    return;
  }
  char chunk[kReadChunk];
  ssize_t n = -1;
  int read_error = 0;
  // A refused client is answered first; its bytes are then dropped (Advance).
  const bool reading = held->connection.phase() == ClientConnection::Phase::kReading;
  if (reading) {
    // The usual client's request is there by the time its connection is accepted: it is
    // taken without a call to bound the wait first.
    do {
      n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    read_error = errno;
    if (n < 0 && (read_error == EAGAIN || read_error == EWOULDBLOCK)) {
      if (BoundReads(*held)) {
        do {
          n = recv(fd, chunk, sizeof chunk, 0);
        } while (n < 0 && errno == EINTR);
      }
      read_error = errno;
    }
  }
  try {
    if (!reading) {
      // answered already
    } else if (n > 0) {
      held->connection.Received(std::string_view(chunk, static_cast<std::size_t>(n)),
                                context_.now());
    } else if (n == 0) {
      held->connection.Ended();
    } else if (read_error != EAGAIN && read_error != EWOULDBLOCK) {
      held->connection.Broken();
    }
  } catch (...) {
    LogEscaped(log_, "serving a connection");
    Close(std::move(held));
    return;
  }
  Drive(std::move(held));
}

bool UnixServer::BoundReads(Parked& parked) {
  if (parked.reads_bounded) return true;
  const auto wait =
      std::chrono::duration_cast<std::chrono::microseconds>(context_.limits.first_read_wait)
          .count();
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(wait / 1000000);
  timeout.tv_usec = static_cast<suseconds_t>(wait % 1000000);
  parked.reads_bounded =
      setsockopt(parked.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
  return parked.reads_bounded;
}

// A connection's phases, in order, on whichever thread holds it:
//   1. taken: accepted by a serving thread, its peer checked, its first bytes read within a
//      short wait (Serve);
//   2. advanced: read, served once complete, written, as far as that goes without waiting
//      (Advance); what escapes from it drops the connection;
//   3. parked: watched by the keeper under the deadline of what it waits for (the request's,
//      or the reply's from when the reply was made) and handed to the epoll set (Park);
//   4. taken again by the reader thread that it wakes (Take), and back to 2;
//   5. closed: forgotten by the keeper, out of the epoll set, its descriptor closed and its
//      memory freed, by its holder, which no other thread can then reach it through (Close).
void UnixServer::Drive(std::unique_ptr<Parked> held) {
  Want want = Want::kNothing;
  try {
    want = Advance(*held);
  } catch (...) {
    LogEscaped(log_, "serving a connection");
    want = Want::kNothing;
  }
  if (want == Want::kNothing) {
    Close(std::move(held));
  } else {
    Park(std::move(held), want);
  }
}

UnixServer::Want UnixServer::Advance(Parked& parked) {
  ClientConnection& connection = parked.connection;
  char chunk[kReadChunk];
  for (;;) {
    const Clock::time_point now = context_.now();
    if (connection.phase() != ClientConnection::Phase::kDone && now >= connection.deadline()) {
      connection.Expired();
    }
    switch (connection.phase()) {
      case ClientConnection::Phase::kReading: {
        const ssize_t n = recv(parked.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
          connection.Received(std::string_view(chunk, static_cast<std::size_t>(n)), now);
        } else if (n == 0) {
          connection.Ended();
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
          connection.Sent(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          return Want::kWrite;
        } else if (n < 0 && errno != EINTR) {
          connection.Broken();
        }
        break;
      }
      case ClientConnection::Phase::kDiscarding: {
        if (!BoundReads(parked)) {
          connection.Ended();  // a drop without a bound could hold this thread for good
          break;
        }
        const ssize_t n = recv(parked.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
          connection.Received(std::string_view(chunk, static_cast<std::size_t>(n)), now);
        } else if (n == 0 || errno != EINTR) {
          connection.Ended();  // nothing more now: the connection is done
        }
        break;
      }
      case ClientConnection::Phase::kDone:
        return Want::kNothing;
    }
  }
}

void UnixServer::Park(std::unique_ptr<Parked> held, Want want) {
  const bool writing = want == Want::kWrite;
  // The deadline moves within a phase too: the first byte's gives way to the request's.
  const Clock::time_point deadline = held->connection.deadline();
  if (held->watched_for != want || held->watched_until != deadline) {
    try {
      keeper_.Watch(*held, deadline,
                    writing ? DeadlineKeeper::Waiting::kReply : DeadlineKeeper::Waiting::kRequest);
    } catch (...) {
      LogEscaped(log_, "parking a connection");
      Close(std::move(held));
      return;
    }
    held->watched_for = want;
    held->watched_until = deadline;
  }
  epoll_event event{};
  event.events = (writing ? EPOLLOUT : EPOLLIN) | EPOLLONESHOT;
  event.data.ptr = held.get();
  const int operation = held->registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  int error = 0;
  {
    std::lock_guard<std::mutex> lock(held->hand_off);
    if (epoll_ctl(epoll_, operation, held->fd, &event) == 0) {
      held->registered = true;
      held->in_set = true;
      // The reader thread that it wakes holds it once this thread lets go of hand_off.
      held.release();
    } else {
      error = errno;
    }
  }
  if (!held) return;
  try {
    log_.Error(std::string("epoll_ctl: ") + std::strerror(error));
  } catch (...) {
  }
  Close(std::move(held));
}

std::unique_ptr<UnixServer::Parked> UnixServer::Take(void* woken) {
  Parked* parked = static_cast<Parked*>(woken);
  std::lock_guard<std::mutex> lock(parked->hand_off);
  assert(parked->in_set && "a connection is taken only from the epoll set");
  parked->in_set = false;
  return std::unique_ptr<Parked>(parked);
}

void UnixServer::Close(std::unique_ptr<Parked> held) {
  keeper_.Forget(*held);
  if (held->registered) epoll_ctl(epoll_, EPOLL_CTL_DEL, held->fd, nullptr);
  held.reset();  // closes the descriptor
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
    Drive(Take(event.data.ptr));
  }
}

}  // namespace dvksvc
