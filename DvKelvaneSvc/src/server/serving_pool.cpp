/*
 * Runs threads that take turns between waiting at the door, serving a client and waiting in
 * waiting_ for a turn. mutex_ guards the lists and at_door_, and is released around the door's
 * waiting and serving calls, so a slow client does not block the others. Whoever sends a thread to
 * the door counts it in at_door_ beforehand, so that no other thread fills the same place.
 */
#include "server/serving_pool.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "server/thread_entry.h"

namespace dvksvc {

ServingPool::ServingPool(ServingDoor& door, ServiceLog& log, ServingCounts counts)
    : door_(door), log_(log), counts_(counts) {
  // Allocated once, so that a thread going back to wait never needs memory.
  waiting_.reserve(static_cast<std::size_t>(std::max(counts_.max, 0)));
}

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
  } catch (...) {
    if (at_door) --at_door_;  // out of threads or memory: the threads there are go on serving
    LogEscaped(log_, "cannot start a serving thread");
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

ServingDoor::Wait ServingPool::WaitCaught(ServingDoor::Seat& seat) {
  try {
    return door_.WaitForClient(seat);
  } catch (...) {
    LogEscaped(log_, "waiting for a client");
    return ServingDoor::Wait::kRetry;
  }
}

void ServingPool::ServeCaught(ServingDoor::Seat& seat) {
  try {
    door_.Serve(seat);
  } catch (...) {
    LogEscaped(log_, "serving a client");
  }
}

void ServingPool::Work(bool at_door) {
  std::unique_ptr<ServingDoor::Seat> seat;
  try {
    seat = door_.NewSeat();
  } catch (...) {
    LogEscaped(log_, "making a serving thread's seat");
  }
  // Lives on this thread's stack; its pointer leaves waiting_ before the thread can go on, either
  // in AddAtDoorLocked or in Stop.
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
    const ServingDoor::Wait wait = WaitCaught(*seat);
    lock.lock();
    if (stopping_ || wait == ServingDoor::Wait::kClosed) {
      --at_door_;
      if (wait == ServingDoor::Wait::kArrived) {
        lock.unlock();
        ServeCaught(*seat);  // arrived as the pool stops: still answered
        lock.lock();
      }
      break;
    }
    if (wait == ServingDoor::Wait::kRetry) {
      // The thread keeps its place and is still counted. One woken from waiting_ has at_door false
      // here, and without this would be counted twice.
      at_door = true;
      continue;
    }
    at_door = false;
    // A replacement is called only when the door is left empty; otherwise threads coming back from
    // clients refill it up to counts_.at_door.
    if (--at_door_ == 0) AddAtDoorLocked();
    lock.unlock();
    ServeCaught(*seat);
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
    // Taken out under the lock but joined after it is released, since the threads need mutex_ to
    // end.
    threads.swap(threads_);
    for (Waiting* waiting : waiting_) waiting->turn.notify_one();
    waiting_.clear();
  }
  // Given the count of all threads, as many as could be waiting at the door.
  door_.WakeWaiting(static_cast<int>(threads.size()));
  for (std::thread& thread : threads) thread.join();
}

}  // namespace dvksvc
