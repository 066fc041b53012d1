/*
 * Runs a pool of threads that take turns accepting and serving connections. A worker leaves the
 * accepting count when it gets a connection, serves it without the lock, then either accepts again
 * or queues in waiting_. mutex_ guards the counts, the queue and the thread list. Stop wakes
 * everyone, joins them and only then closes the listener.
 */
#include "platform/unix_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/unix_listener.h"
#include "platform/unix_socket_stream.h"

namespace dvksvc {

UnixServer::UnixServer(int listener, const RequestHandler& handler, ServiceLog& log,
                       WorkerCounts counts)
    : listener_(listener), handler_(handler), log_(log), counts_(counts) {}

UnixServer::~UnixServer() { Stop(); }

void UnixServer::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  // With the default counts, workers 0 to 7 go to accept() and 8 to 15 queue for a turn.
  for (int i = 0; i < counts_.initial; ++i) StartWorkerLocked(i < counts_.accepting);
}

void UnixServer::StartWorkerLocked(bool accepting) {
  if (stopping_ || static_cast<int>(workers_.size()) >= counts_.max) return;
  // Counted before the thread runs, so that others deciding whether to accept already see it;
  // taken back if the thread cannot be created.
  if (accepting) ++accepting_;
  try {
    workers_.emplace_back([this, accepting] { Work(accepting); });
  } catch (const std::system_error& e) {
    if (accepting) --accepting_;  // out of threads: the workers there are go on serving
    log_.Error(std::string("cannot start a worker: ") + e.what());
  }
}

void UnixServer::AddAcceptorLocked() {
  if (waiting_.empty()) {
    StartWorkerLocked(true);
    return;
  }
  // Points into the stack of a worker that is still waiting. It is removed from the queue and
  // counted before the wake, so it cannot be chosen twice.
  Waiting* next = waiting_.back();
  waiting_.pop_back();
  ++accepting_;
  next->woken = true;
  next->turn.notify_one();
}

void UnixServer::Work(bool accepting) {
  Waiting self;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!accepting) {
      // Back from a connection: into accept() while few are there, else wait a turn.
      if (!stopping_ && accepting_ < counts_.accepting) {
        ++accepting_;
      } else {
        self.woken = false;
        waiting_.push_back(&self);
        self.turn.wait(lock, [&] { return self.woken || stopping_.load(); });
        if (!self.woken) break;  // stopping; Stop() no longer looks at waiting_
      }
    }
    if (stopping_) break;
    lock.unlock();
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Saved at once, because taking the lock may change errno.
    const int accept_error = errno;
    lock.lock();
    if (stopping_) {
      // A connection that arrives during the stop, such as one from PokeListener, is closed
      // unserved.
      if (fd >= 0) close(fd);
      break;
    }
    if (fd < 0) {
      if (accept_error == EINTR || accept_error == ECONNABORTED) continue;
      log_.Error(std::string("accept: ") + std::strerror(accept_error));
      if (accept_error == EMFILE || accept_error == ENFILE || accept_error == ENOBUFS ||
          accept_error == ENOMEM) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let others close
        lock.lock();
        continue;
      }
      --accepting_;
      break;
    }
    accepting = false;
    // Replacement happens only at zero: of eight acceptors, seven can leave for connections
    // without waking anyone, and the eighth brings in another.
    if (--accepting_ == 0) AddAcceptorLocked();
    lock.unlock();
    {
      // The inner scope closes the socket before the lock is taken again.
      UnixSocketStream stream(fd);
      ServeClient(stream, handler_, log_);
    }
    lock.lock();
  }
}

void UnixServer::Stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    stopping_ = true;
    // The threads are moved out so that join() runs without mutex_, which each worker needs in
    // order to finish.
    workers.swap(workers_);
    for (Waiting* waiting : waiting_) waiting->turn.notify_one();
    waiting_.clear();
  }
  // Each worker blocked in accept() takes one connection and then sees the stop.
  for (std::size_t i = 0; i < workers.size(); ++i) PokeListener(listener_);
  for (std::thread& worker : workers) worker.join();
  // Closed after the joins, as a worker may use the descriptor until it ends.
  close(listener_);
}

}  // namespace dvksvc
