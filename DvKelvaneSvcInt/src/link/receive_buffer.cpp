#include "link/receive_buffer.h"

#include <cstddef>
#include <mutex>
#include <vector>

#include "link/pipe_client.h"

namespace DRVL_SDS {
namespace link {
namespace {

// Idle buffers kept for later exchanges; beyond this many, returned buffers are freed.
constexpr std::size_t kMaxIdleBuffers = 8;

struct BufferPool {
  std::mutex mutex;
  std::vector<char*> idle;
};

BufferPool& Pool() {
  static BufferPool* pool = new BufferPool();  // never destroyed: exchanges may outlive
  return *pool;                                // static destruction
}

}  // namespace

ReceiveBuffer::ReceiveBuffer() : data_(nullptr) {
  BufferPool& pool = Pool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (!pool.idle.empty()) {
      data_ = pool.idle.back();
      pool.idle.pop_back();
    }
  }
  if (data_ == nullptr) data_ = new char[kReceiveBufferSize];  // not zero-filled
}

ReceiveBuffer::~ReceiveBuffer() {
  BufferPool& pool = Pool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.idle.size() < kMaxIdleBuffers) {
      pool.idle.push_back(data_);
      return;
    }
  }
  delete[] data_;
}

}  // namespace link
}  // namespace DRVL_SDS
