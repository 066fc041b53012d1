// A bound on the bytes of all requests held at once, from their first byte read until their
// reply is built, so that the service's memory stays within a known figure whatever arrives.
#ifndef DVKELVANESVC_SERVER_REQUEST_BUDGET_H
#define DVKELVANESVC_SERVER_REQUEST_BUDGET_H

#include <atomic>
#include <cstddef>

namespace dvksvc {

class RequestBudget {
 public:
  explicit RequestBudget(std::size_t capacity) : capacity_(capacity) {}
  RequestBudget(const RequestBudget&) = delete;
  RequestBudget& operator=(const RequestBudget&) = delete;

  // Takes bytes from the budget; false, taking nothing, when that would pass the capacity.
  // Safe from any thread.
  bool Take(std::size_t bytes) {
    std::size_t held = held_.load(std::memory_order_relaxed);
    do {
      if (bytes > capacity_ - held) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
  }
  // Gives back bytes that Take took.
  void Give(std::size_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }

  std::size_t held() const { return held_.load(std::memory_order_relaxed); }

 private:
  const std::size_t capacity_;
  std::atomic<std::size_t> held_{0};
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_REQUEST_BUDGET_H
