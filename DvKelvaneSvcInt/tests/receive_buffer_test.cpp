// The receive-buffer pool: one exchange after another reuses one buffer, the pool keeps at
// most eight, and releasing it (as the DLL's unload does) frees them without breaking
// later exchanges.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/receive_buffer.h"

namespace {

using DRVL_SDS::link::IdleReceiveBufferCount;
using DRVL_SDS::link::ReceiveBuffer;
using DRVL_SDS::link::ReleaseIdleReceiveBuffers;

class ReceiveBufferPool : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseIdleReceiveBuffers(); }
  void TearDown() override { ReleaseIdleReceiveBuffers(); }
};

TEST_F(ReceiveBufferPool, ExchangesInTurnShareOneBuffer) {
  const char* first = nullptr;
  {
    const ReceiveBuffer buffer;
    first = buffer.data();
  }
  EXPECT_EQ(IdleReceiveBufferCount(), 1);
  const ReceiveBuffer again;
  EXPECT_EQ(again.data(), first);
  EXPECT_EQ(IdleReceiveBufferCount(), 0);
}

TEST_F(ReceiveBufferPool, KeepsAtMostEightIdleBuffers) {
  {
    std::vector<std::unique_ptr<ReceiveBuffer>> at_once;
    for (int i = 0; i < 12; ++i) at_once.push_back(std::make_unique<ReceiveBuffer>());
  }
  EXPECT_EQ(IdleReceiveBufferCount(), 8);
}

TEST_F(ReceiveBufferPool, ReleaseFreesTheIdleBuffersAndLaterExchangesAllocateAgain) {
  { const ReceiveBuffer buffer; }
  ReleaseIdleReceiveBuffers();
  EXPECT_EQ(IdleReceiveBufferCount(), 0);
  const ReceiveBuffer later;
  EXPECT_NE(later.data(), nullptr);
  later.data()[0] = 'x';  // writable: sanitizers see a use of freed memory
}

}  // namespace
