// The serving threads of either server (see client_connection.h for the whole model). Only
// a few wait at the door (accept(), ConnectNamedPipe) at a time; the others wait their turn
// last in, first out, because a few threads that stay warm on their processors serve a
// connection sooner than many cold ones. When no thread is left at the door, a waiting one
// takes its place, or another is started, up to a bound, so that a client being served
// holds up nobody else.
#ifndef DVKELVANESVC_SERVER_SERVING_POOL_H
#define DVKELVANESVC_SERVER_SERVING_POOL_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/service_log.h"

namespace dvksvc {

// Where connections come in: the platform's half of the serving threads. Its calls are
// made from many threads at once.
class ServingDoor {
 public:
  // What one thread needs of its own to wait at the door (on Windows a pipe instance).
  class Seat {
   public:
    virtual ~Seat() = default;
  };
  enum class Wait {
    kArrived,  // a client connected on the seat: Serve it
    kRetry,    // nothing came (an interrupted wait): wait again
    kClosed,   // the door failed for good, or the pool stops: the thread ends
  };

  virtual ~ServingDoor() = default;
  // A seat for a new thread; null (after logging why) when none can be made.
  virtual std::unique_ptr<Seat> NewSeat() = 0;
  // Waits on seat for the next client.
  virtual Wait WaitForClient(Seat& seat) = 0;
  // Serves the client that arrived on seat, on this thread, or parks it; then the seat is
  // ready for the next wait.
  virtual void Serve(Seat& seat) = 0;
  // After the pool was told to stop: makes count threads in WaitForClient return soon.
  virtual void WakeWaiting(int count) = 0;
};

struct ServingCounts {
  int initial = 16;
  int max = 128;
  int at_door = 8;  // threads waiting at the door at a time, at most
};

class ServingPool {
 public:
  // door and log must outlive the pool.
  ServingPool(ServingDoor& door, ServiceLog& log, ServingCounts counts = ServingCounts());
  // Stops if still running.
  ~ServingPool();
  ServingPool(const ServingPool&) = delete;
  ServingPool& operator=(const ServingPool&) = delete;

  void Start();
  // Lets the clients being served finish and ends every thread.
  void Stop();

 private:
  // A thread waiting for its turn at the door.
  struct Waiting {
    std::condition_variable turn;
    bool woken = false;
  };
  // A serving thread's life. What escapes from the door's calls is logged and the thread
  // goes on: a wait that failed so is tried again, a client whose serving failed is the
  // door's to have dropped.
  void Work(bool at_door);
  ServingDoor::Wait WaitCaught(ServingDoor::Seat& seat);
  void ServeCaught(ServingDoor::Seat& seat);
  void StartThreadLocked(bool at_door);
  // Puts one more thread at the door: the last one to wait, or a new one.
  void AddAtDoorLocked();

  ServingDoor& door_;
  ServiceLog& log_;
  const ServingCounts counts_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::vector<Waiting*> waiting_;  // the last to wait is woken first
  int at_door_ = 0;                // threads at the door, or woken or started to go there
  bool stopped_ = false;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_SERVING_POOL_H
