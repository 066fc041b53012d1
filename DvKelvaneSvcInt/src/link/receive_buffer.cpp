#include "link/receive_buffer.h"

#include <atomic>
#include <cstddef>

#include "link/pipe_client.h"

namespace DRVL_SDS {
namespace link {
namespace {

// Idle buffers kept for later exchanges; beyond this many, returned buffers are freed.
constexpr std::size_t kMaxIdleBuffers = 8;

// The pool: one slot per idle buffer, null when empty. Plain atomics, so the pool needs no
// constructor, destructor or lock of its own (nothing of it is left on the heap at unload,
// and an exchange that outlives static destruction still finds it whole).
std::atomic<char*> g_idle_buffers[kMaxIdleBuffers];

char* TakeIdleBuffer() {
  for (std::atomic<char*>& slot : g_idle_buffers) {
    if (slot.load(std::memory_order_relaxed) == nullptr) continue;
    char* buffer = slot.exchange(nullptr, std::memory_order_acquire);
    if (buffer != nullptr) return buffer;
  }
  return nullptr;
}

bool KeepIdleBuffer(char* buffer) {
  for (std::atomic<char*>& slot : g_idle_buffers) {
    char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, buffer, std::memory_order_release,
                                     std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

}  // namespace

ReceiveBuffer::ReceiveBuffer() : data_(TakeIdleBuffer()) {
  if (data_ == nullptr) data_ = new char[kReceiveBufferSize];  // not zero-filled
}

ReceiveBuffer::~ReceiveBuffer() {
  if (!KeepIdleBuffer(data_)) delete[] data_;
}

void ReleaseIdleReceiveBuffers() {
  for (std::atomic<char*>& slot : g_idle_buffers) {
    delete[] slot.exchange(nullptr, std::memory_order_acquire);
  }
}

int IdleReceiveBufferCount() {
  int count = 0;
  for (const std::atomic<char*>& slot : g_idle_buffers) {
    if (slot.load(std::memory_order_acquire) != nullptr) ++count;
  }
  return count;
}

}  // namespace link
}  // namespace DRVL_SDS
