#include "server/deadline_keeper.h"

#include <algorithm>
#include <utility>

#include "server/thread_entry.h"

namespace dvksvc {

DeadlineKeeper::DeadlineKeeper(ServiceLog& log, Now now)
    : log_(log),
      now_(std::move(now)),
      thread_([this] { RunCaught(log_, "deadline keeper", [this] { Run(); }); }) {}

DeadlineKeeper::~DeadlineKeeper() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void DeadlineKeeper::Watch(Watched& item, Clock::time_point deadline, Waiting waiting) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (item.watched_) {
    deadlines_.erase(item.where_);
    item.watched_ = false;
  }
  item.where_ = deadlines_.emplace(deadline, &item);  // may throw: item then stays unwatched
  item.watched_ = true;
  item.waiting_ = waiting;
  item.interrupted_ = false;
  if (deadline < wake_) changed_.notify_one();
}

void DeadlineKeeper::Forget(Watched& item) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!item.watched_) return;
  deadlines_.erase(item.where_);
  item.watched_ = false;
}

std::vector<DeadlineKeeper::Watched*> DeadlineKeeper::TakeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Watched*> items;
  items.reserve(deadlines_.size());
  for (const auto& entry : deadlines_) {
    entry.second->watched_ = false;
    items.push_back(entry.second);
  }
  deadlines_.clear();
  return items;
}

bool DeadlineKeeper::InterruptDueLocked(Clock::time_point now, Clock::time_point& next) {
  // Interrupted items stay until their owner forgets them or watches them again.
  for (auto& entry : deadlines_) {
    Watched& item = *entry.second;
    if (item.interrupted_) continue;
    if (entry.first > now) {
      next = entry.first;
      return true;
    }
    item.interrupted_ = true;
    item.Interrupt(item.waiting_);
  }
  return false;
}

void DeadlineKeeper::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    const Clock::time_point now = now_();
    Clock::time_point next;
    // The wait is in the steady clock's time, for as long as the keeper's clock says is
    // left, and never longer than a second, so that a clock that jumps is read again.
    Clock::duration wait = std::chrono::seconds(1);
    if (InterruptDueLocked(now, next)) wait = std::min(wait, next - now);
    wake_ = now + wait;
    changed_.wait_for(lock, wait);
  }
}

}  // namespace dvksvc
