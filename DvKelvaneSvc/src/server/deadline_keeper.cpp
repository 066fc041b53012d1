#include "server/deadline_keeper.h"

namespace dvksvc {

DeadlineKeeper::DeadlineKeeper() : thread_([this] { Run(); }) {}

DeadlineKeeper::~DeadlineKeeper() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void DeadlineKeeper::Watch(Watched& item, Clock::time_point deadline) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (item.watched_) deadlines_.erase(item.where_);
  const bool earliest = deadlines_.empty() || deadline < deadlines_.begin()->first;
  item.where_ = deadlines_.emplace(deadline, &item);
  item.watched_ = true;
  item.interrupted_ = false;
  if (earliest) changed_.notify_one();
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
  for (const auto& entry : deadlines_) {
    entry.second->watched_ = false;
    items.push_back(entry.second);
  }
  deadlines_.clear();
  return items;
}

void DeadlineKeeper::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Interrupted items stay until their owner forgets them, which it does at once.
    const Clock::time_point now = Clock::now();
    auto next = deadlines_.end();
    for (auto it = deadlines_.begin(); it != deadlines_.end(); ++it) {
      if (it->second->interrupted_) continue;
      if (it->first > now) {
        next = it;
        break;
      }
      it->second->interrupted_ = true;
      it->second->Interrupt();
    }
    if (next == deadlines_.end()) {
      changed_.wait_for(lock, std::chrono::seconds(1));
    } else {
      const Clock::time_point wake = next->first;  // the entry may go while this waits
      changed_.wait_until(lock, wake);
    }
  }
}

}  // namespace dvksvc
