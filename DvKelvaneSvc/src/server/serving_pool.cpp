#include "server/serving_pool.h"

#include <string>
#include <system_error>

namespace dvksvc {

ServingPool::ServingPool(ServingDoor& door, ServiceLog& log, ServingCounts counts)
    : door_(door), log_(log), counts_(counts) {}

ServingPool::~ServingPool() { Stop(); }

void ServingPool::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < counts_.initial; ++i) StartThreadLocked(i < counts_.at_door);
}

void ServingPool::StartThreadLocked(bool at_door) {
  if (stopping_ || static_cast<int>(threads_.size()) >= counts_.max) return;
  if (at_door) ++at_door_;
  try {
    threads_.emplace_back([this, at_door] { Work(at_door); });
  } catch (const std::system_error& e) {
    if (at_door) --at_door_;  // out of threads: the threads there are go on serving
    log_.Error(std::string("cannot start a serving thread: ") + e.what());
  }
}

void ServingPool::AddAtDoorLocked() {
  if (waiting_.empty()) {
    StartThreadLocked(true);
    return;
  }
  Waiting* next = waiting_.back();
  waiting_.pop_back();
  ++at_door_;
  next->woken = true;
  next->turn.notify_one();
}

void ServingPool::Work(bool at_door) {
  const std::unique_ptr<ServingDoor::Seat> seat = door_.NewSeat();
  Waiting self;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!seat) {
    if (at_door) --at_door_;
    return;
  }
  for (;;) {
    if (!at_door) {
      // Back from a client: to the door while few are there, else wait a turn.
      if (!stopping_ && at_door_ < counts_.at_door) {
        ++at_door_;
      } else {
        self.woken = false;
        waiting_.push_back(&self);
        self.turn.wait(lock, [&] { return self.woken || stopping_.load(); });
        if (!self.woken) break;  // stopping; Stop() no longer looks at waiting_
      }
    }
    if (stopping_) break;
    lock.unlock();
    const ServingDoor::Wait wait = door_.WaitForClient(*seat);
    lock.lock();
    if (stopping_ || wait == ServingDoor::Wait::kClosed) {
      --at_door_;
      if (wait == ServingDoor::Wait::kArrived) {
        lock.unlock();
        door_.Serve(*seat);  // arrived as the pool stops: still answered
        lock.lock();
      }
      break;
    }
    if (wait == ServingDoor::Wait::kRetry) {
      at_door = true;
      continue;
    }
    at_door = false;
    if (--at_door_ == 0) AddAtDoorLocked();
    lock.unlock();
    door_.Serve(*seat);
    lock.lock();
  }
}

void ServingPool::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    stopping_ = true;
    threads.swap(threads_);
    for (Waiting* waiting : waiting_) waiting->turn.notify_one();
    waiting_.clear();
  }
  door_.WakeWaiting(static_cast<int>(threads.size()));
  for (std::thread& thread : threads) thread.join();
}

}  // namespace dvksvc
