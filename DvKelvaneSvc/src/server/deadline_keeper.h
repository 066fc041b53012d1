// The deadlines of parked connections, watched on a thread of its own. When one passes, the
// keeper interrupts the connection's wait (Watched::Interrupt, which the platform's server
// gives), so that the thread woken by it finds the time up and answers or drops the client.
//
// Everything the keeper's thread reads of an item (its deadline, what it waits for, whether
// it was interrupted) is written only through the keeper, under the keeper's lock: an
// item's owner never changes it on its own.
#ifndef DVKELVANESVC_SERVER_DEADLINE_KEEPER_H
#define DVKELVANESVC_SERVER_DEADLINE_KEEPER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/service_log.h"

namespace dvksvc {

class DeadlineKeeper {
 public:
  using Clock = std::chrono::steady_clock;
  // The time as the keeper reads it: the steady clock, or a test's own.
  using Now = std::function<Clock::time_point()>;

  // What a watched item waits for when its deadline passes.
  enum class Waiting {
    kRequest,  // more of the request
    kReply,    // room to write the reply
  };

  // Something with a deadline. Interrupt is called at most once per Watch, on the keeper's
  // thread with the keeper's lock held, with what the item waits for as that Watch said: it
  // must only wake the wait (shut a socket, cancel a pending read), never close or free
  // anything, and must not throw.
  class Watched {
   public:
    virtual void Interrupt(Waiting waiting) = 0;

   protected:
    ~Watched() = default;

   private:
    friend class DeadlineKeeper;
    std::multimap<Clock::time_point, Watched*>::iterator where_;
    Waiting waiting_ = Waiting::kRequest;
    bool watched_ = false;
    bool interrupted_ = false;
  };

  // log and now must outlive the keeper.
  explicit DeadlineKeeper(ServiceLog& log, Now now = Clock::now);
  // Stops the thread. Whatever is still watched is forgotten, not interrupted.
  ~DeadlineKeeper();
  DeadlineKeeper(const DeadlineKeeper&) = delete;
  DeadlineKeeper& operator=(const DeadlineKeeper&) = delete;

  // Watches item, which waits for waiting, until deadline (in place of any earlier
  // deadline; an earlier interrupt is forgotten). item must stay valid until Forget.
  void Watch(Watched& item, Clock::time_point deadline, Waiting waiting);
  // Stops watching item; after it returns, Interrupt is no longer called for item.
  void Forget(Watched& item);
  // Runs start(interrupted) with the keeper's lock held, so that it cannot race with
  // Interrupt: a server whose interrupt only cancels what is pending starts the next
  // operation in start, and cancels it at once when the item was interrupted already.
  // start must be quick and must not call the keeper.
  template <typename Start>
  void Guarded(Watched& item, Start start) {
    std::lock_guard<std::mutex> lock(mutex_);
    start(item.interrupted_);
  }
  // Forgets every item watched and returns them, for the server to drop when it stops.
  std::vector<Watched*> TakeAll();

 private:
  void Run();
  // Interrupts every item due by now; returns the deadline of the next one not yet due.
  bool InterruptDueLocked(Clock::time_point now, Clock::time_point& next);

  ServiceLog& log_;
  const Now now_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, Watched*> deadlines_;
  // When the keeper's thread looks next, in the keeper's clock: a deadline before it wakes
  // the thread.
  Clock::time_point wake_ = Clock::time_point::min();
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_DEADLINE_KEEPER_H
