// The serving threads against a door of the test's own, where clients arrive and leave on
// cue: a thread goes to the door whenever none is left there, new threads start up to the
// bound, and once the clients are served only the few go back to the door.
#include "server/serving_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace dvksvc_test {
namespace {

using dvksvc::ServingDoor;

class ScriptedDoor final : public ServingDoor {
 public:
  struct Counts {
    int seats = 0;    // threads the pool started
    int at_door = 0;  // threads waiting for a client
    int serving = 0;  // threads serving one
  };

  std::unique_ptr<Seat> NewSeat() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.seats;
    changed_.notify_all();
    return std::make_unique<Seat>();
  }
  Wait WaitForClient(Seat&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++counts_.at_door;
    changed_.notify_all();
    changed_.wait(lock, [&] { return arrived_ > 0 || woken_ > 0; });
    --counts_.at_door;
    changed_.notify_all();
    if (arrived_ > 0) {
      --arrived_;
      return Wait::kArrived;
    }
    --woken_;
    return Wait::kClosed;
  }
  void Serve(Seat&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++counts_.serving;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    --counts_.serving;
    changed_.notify_all();
  }
  void WakeWaiting(int count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ += count;
    changed_.notify_all();
  }

  // A client arrives; it is served until Release.
  void Arrive() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // True once done(counts) holds, within 10 s.
  bool WaitUntil(const std::function<bool(const Counts&)>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done(counts_); });
  }
  Counts counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Counts counts_;
  int arrived_ = 0;
  int woken_ = 0;
  bool released_ = false;
};

// Lets the door's clients go when it goes out of scope.
struct ReleaseOnExit {
  ScriptedDoor& door;
  ~ReleaseOnExit() { door.Release(); }
};

TEST(ServingPoolTest, GrowsWhileClientsAreServedUpToItsBoundAndSendsOnlyAFewBackToTheDoor) {
  ScriptedDoor door;
  dvksvc::ServiceLog log(nullptr);
  dvksvc::ServingCounts counts;
  // One thread to start with: a second one, started beside it, would be counted by the door
  // before it waits its turn in the pool, so that the first client could find it either way.
  counts.initial = 1;
  counts.max = 5;
  counts.at_door = 1;
  dvksvc::ServingPool pool(door, log, counts);
  // Declared after the pool, so gone before it: a failed assertion still lets its clients go,
  // and the pool's threads end.
  const ReleaseOnExit release{door};
  pool.Start();
  ASSERT_TRUE(door.WaitUntil([](const auto& c) { return c.seats == 1 && c.at_door == 1; }));

  // Each client takes the thread at the door; a new one goes there, until the bound.
  for (int served = 1; served <= 4; ++served) {
    door.Arrive();
    ASSERT_TRUE(door.WaitUntil([&](const auto& c) {
      return c.serving == served && c.at_door == 1 && c.seats == served + 1;
    })) << served;
  }
  door.Arrive();  // the fifth thread serves it, and none is left to start
  ASSERT_TRUE(door.WaitUntil([](const auto& c) { return c.serving == 5 && c.at_door == 0; }));
  door.Arrive();  // waits: nobody is at the door
  EXPECT_EQ(door.counts().seats, 5);

  // Once served, the one waiting client is taken, and then only one thread stays at the
  // door; the others wait their turn.
  door.Release();
  ASSERT_TRUE(door.WaitUntil([](const auto& c) { return c.serving == 0 && c.at_door == 1; }));
  EXPECT_EQ(door.counts().seats, 5);
  pool.Stop();
  EXPECT_EQ(door.counts().at_door, 0);
}

}  // namespace
}  // namespace dvksvc_test
