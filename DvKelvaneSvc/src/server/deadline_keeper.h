// The deadlines of parked connections, watched on a thread of its own. When one passes, the
// keeper interrupts the connection's wait (Watched::Interrupt, which the platform's server
// gives), so that the thread woken by it finds the time up and answers or drops the client.
#ifndef DVKELVANESVC_SERVER_DEADLINE_KEEPER_H
#define DVKELVANESVC_SERVER_DEADLINE_KEEPER_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace dvksvc {

class DeadlineKeeper {
 public:
  using Clock = std::chrono::steady_clock;

  // Something with a deadline. Interrupt is called at most once per Watch, on the keeper's
  // thread with the keeper's lock held: it must only wake the wait (shut a socket, cancel a
  // pending read), never close or free anything.
  class Watched {
   public:
    virtual void Interrupt() = 0;

   protected:
    ~Watched() = default;

   private:
    friend class DeadlineKeeper;
    std::multimap<Clock::time_point, Watched*>::iterator where_;
    bool watched_ = false;
    bool interrupted_ = false;
  };

  DeadlineKeeper();
  // Stops the thread. Whatever is still watched is forgotten, not interrupted.
  ~DeadlineKeeper();
  DeadlineKeeper(const DeadlineKeeper&) = delete;
  DeadlineKeeper& operator=(const DeadlineKeeper&) = delete;

  // Watches item until deadline (in place of any earlier deadline). item must stay valid
  // until Forget.
  void Watch(Watched& item, Clock::time_point deadline);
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

  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, Watched*> deadlines_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_DEADLINE_KEEPER_H
