// The deadline keeper on a clock of the test's own: items are interrupted in the order of
// their deadlines, each once per watch and with what it waits for; a forgotten item, or a
// deadline watched again, never fires for the old watch.
#include "server/deadline_keeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "fake_clock.h"

namespace dvksvc_test {
namespace {

using dvksvc::DeadlineKeeper;
using Clock = DeadlineKeeper::Clock;
using Waiting = DeadlineKeeper::Waiting;
using std::chrono::seconds;

// What was interrupted, in order, as "name" or "name(reply)".
class Interrupts {
 public:
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(entry);
    changed_.notify_all();
  }
  // The entries once there are count of them, or what came within 10 s.
  std::vector<std::string> WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, seconds(10), [&] { return seen_.size() >= count; });
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

class Item final : public DeadlineKeeper::Watched {
 public:
  Item(std::string name, Interrupts& interrupts) : name_(std::move(name)), to_(interrupts) {}
  void Interrupt(Waiting waiting) override {
    to_.Add(waiting == Waiting::kReply ? name_ + "(reply)" : name_);
  }

 private:
  const std::string name_;
  Interrupts& to_;
};

TEST(DeadlineKeeperTest, InterruptsInDeadlineOrderOncePerWatchAndNeverForAnOldWatch) {
  FakeClock clock;
  dvksvc::ServiceLog log(nullptr);
  Interrupts interrupts;
  Item a("a", interrupts), b("b", interrupts), c("c", interrupts), d("d", interrupts),
      moved("moved", interrupts), e("e", interrupts);
  const Clock::time_point t0{};
  DeadlineKeeper keeper(log, [&] { return clock.now(); });
  keeper.Watch(a, t0 + seconds(3), Waiting::kReply);
  keeper.Watch(b, t0 + seconds(1), Waiting::kRequest);
  keeper.Watch(c, t0 + seconds(2), Waiting::kRequest);
  keeper.Forget(c);
  keeper.Watch(moved, t0 + seconds(2), Waiting::kRequest);
  keeper.Watch(moved, t0 + seconds(20), Waiting::kReply);  // replaces the earlier deadline

  // An item due when watched is interrupted at once; then time jumps past all but one, which
  // the keeper reads within a second. Whether the keeper sees the jump in the same pass as d
  // or in the next, items go in deadline order, so c or moved's old deadline would show
  // between b and a. (Each watch comes before its jump: a keeper that woke between the jump
  // and the watch would otherwise see an order that no clock gives.)
  keeper.Watch(d, t0, Waiting::kRequest);
  clock.Set(t0 + seconds(10));
  EXPECT_EQ(interrupts.WaitFor(3), (std::vector<std::string>{"d", "b", "a(reply)"}));

  // The items interrupted stay watched but are not interrupted again; one watched again is,
  // at its new deadline, with what it now waits for.
  keeper.Watch(b, t0 + seconds(15), Waiting::kReply);
  keeper.Watch(e, t0 + seconds(5), Waiting::kRequest);
  clock.Set(t0 + seconds(16));
  EXPECT_EQ(interrupts.WaitFor(5),
            (std::vector<std::string>{"d", "b", "a(reply)", "e", "b(reply)"}));

  clock.Set(t0 + seconds(30));
  keeper.Forget(moved);
  const std::vector<DeadlineKeeper::Watched*> left = keeper.TakeAll();
  EXPECT_EQ(left.size(), 4u);  // a, b, d, e; c and moved were forgotten
}

}  // namespace
}  // namespace dvksvc_test
