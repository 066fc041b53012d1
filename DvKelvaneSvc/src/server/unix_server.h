// Serves connections on a listening Unix socket by the connection model of
// server/client_connection.h: serving threads block in accept() and then read, waiting at
// most a short while, so that the usual client, whose request is there at once, is
// served by the thread that accepted it; every other connection is parked in an epoll set
// that a few reader threads wait on.
#ifndef DVKELVANESVC_SERVER_UNIX_SERVER_H
#define DVKELVANESVC_SERVER_UNIX_SERVER_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unix_peer_access.h"
#include "protocol/request_handler.h"
#include "server/client_connection.h"
#include "server/deadline_keeper.h"
#include "server/memory_budget.h"
#include "server/peer_connections.h"
#include "server/rate_limited_log.h"
#include "server/service_log.h"
#include "server/serving_pool.h"

namespace dvksvc {

// Four threads take turns in accept(): each client then meets a thread that is warm on its
// processor, where eight in turn each meet it cold (with 1 and 8 clients at once about 1.13
// times the connections; with 16, 0.96).
inline ServingCounts UnixServingCounts() {
  ServingCounts counts;
  counts.at_door = 4;
  return counts;
}

class UnixServer : private ServingDoor {
 public:
  // Takes ownership of listener. handler and log must outlive the server. now is the clock
  // that the connections and their deadlines are read on.
  UnixServer(int listener, const RequestHandler& handler, ServiceLog& log,
             PeerAccess access = PeerAccess(), ServeLimits limits = ServeLimits(),
             ServingCounts counts = UnixServingCounts(), int reader_threads = 4,
             DeadlineKeeper::Now now = Clock::now);
  // Stops if still running.
  ~UnixServer() override;
  UnixServer(const UnixServer&) = delete;
  UnixServer& operator=(const UnixServer&) = delete;

  // STORE_ERROR saying why when the epoll set cannot be made.
  Status Start();
  // Lets requests being served finish, ends every thread, drops the parked connections and
  // closes the listener.
  void Stop();

 private:
  struct Parked;
  enum class Want { kRead, kWrite, kNothing };

  // ServingDoor
  std::unique_ptr<Seat> NewSeat() override;
  Wait WaitForClient(Seat& seat) override;
  void Serve(Seat& seat) override;
  void WakeWaiting(int count) override;

  // A connection's phases, in order; the thread that holds it moves it through them.
  void Drive(std::unique_ptr<Parked> held);
  // Reads, serves and writes what can be without waiting; says what the connection waits for.
  Want Advance(Parked& parked);
  // Into the epoll set for want, under the deadline of its phase: the connection is handed
  // to whichever reader thread it wakes. Closed instead when that cannot be done.
  void Park(std::unique_ptr<Parked> held, Want want);
  // A reader thread takes the connection that woke it.
  std::unique_ptr<Parked> Take(void* woken);
  // Out of the keeper and of the epoll set, then closed and freed.
  void Close(std::unique_ptr<Parked> held);
  void ReadParked();
  // Makes a blocking read of the connection end within first_read_wait; false when the
  // socket refuses the bound.
  bool BoundReads(Parked& parked);
  // At the descriptor limit: turns the client waiting first away with the reserve.
  void ShedOneClient();

  const int listener_;
  ServiceLog& log_;
  const PeerAccess access_;
  MemoryBudget budget_;
  PeerConnections connections_;
  const ServeContext context_;
  const int reader_count_;
  int epoll_ = -1;
  int stop_event_ = -1;  // an eventfd in the epoll set, readable once stopping
  DeadlineKeeper keeper_;
  ServingPool pool_;
  std::vector<std::thread> readers_;
  bool stopped_ = false;
  std::atomic<bool> waking_{false};  // the connections from this process are WakeWaiting's
  RateLimitedLog accept_errors_{log_};
  std::mutex reserve_mutex_;
  int reserve_fd_ = -1;  // guarded by reserve_mutex_: kept free for ShedOneClient
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_UNIX_SERVER_H
