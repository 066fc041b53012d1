// A clock that moves only when the test moves it, safe to read from any thread: the server's
// and the deadline keeper's clocks are given as functions, and a test gives this one's now().
#ifndef DVKELVANESVC_TESTS_FAKE_CLOCK_H
#define DVKELVANESVC_TESTS_FAKE_CLOCK_H

#include <chrono>
#include <mutex>

namespace dvksvc_test {

class FakeClock {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FakeClock(Clock::time_point start = Clock::time_point{}) : now_(start) {}

  Clock::time_point now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void Set(Clock::time_point to) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = to;
  }
  void Advance(Clock::duration by) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += by;
  }

 private:
  std::mutex mutex_;
  Clock::time_point now_;
};

}  // namespace dvksvc_test

#endif  // DVKELVANESVC_TESTS_FAKE_CLOCK_H
