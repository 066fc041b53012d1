// The epoll server in this process, over a real socket and on a clock of the test's own, at
// the moments a client cannot choose: the reply's deadline passing while the reply is being
// written, and the server stopping then. Each client asks for a reply larger than the
// socket's buffers and reads none of it, so the reply waits in the server.
#include "server/unix_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "dvk_test/requests.h"
#include "dvk_test/service_process.h"
#include "fake_clock.h"
#include "platform/unix_listener.h"
#include "sdswire/protocol.h"
#include "store_fixture.h"

namespace dvksvc_test {
namespace {

using dvksvc::Clock;

class UnixServerTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Near the reply limit, several times what the socket's buffers hold.
    const std::string value = "\"" + std::string(sdswire::kDefaultMaxReplyBytes - 4096, 'x') + "\"";
    ASSERT_EQ(Code(dvk_test::CreateRequest("c", "big", value)), "SUCCESS");
  }
  void TearDown() override {
    if (server_) server_->Stop();
    for (int fd : clients_) close(fd);
  }

  void StartServer() {
    int listener = -1;
    const dvksvc::Status listening = dvksvc::ListenAbstract(endpoint_, listener);
    ASSERT_TRUE(listening.ok()) << listening.message;
    server_ = std::make_unique<dvksvc::UnixServer>(
        listener, *handler_, log_, dvksvc::PeerAccess(), dvksvc::ServeLimits{},
        dvksvc::ServingCounts{2, 8, 1}, 2, [this] { return clock_.now(); });
    const dvksvc::Status started = server_->Start();
    ASSERT_TRUE(started.ok()) << started.message;
  }

  // A client that asks for the big item and reads nothing, once the reply has started to
  // come (so that the rest of it waits in the server).
  int AskAndStall() {
    const int fd = dvk_test::Connect(endpoint_, 10);
    EXPECT_GE(fd, 0);
    if (fd < 0) return fd;
    clients_.push_back(fd);
    const std::string find = dvk_test::FindRequest("c", "big");
    EXPECT_EQ(send(fd, find.data(), find.size(), MSG_NOSIGNAL), static_cast<ssize_t>(find.size()));
    EXPECT_TRUE(Waits(fd, POLLIN));
    return fd;
  }

  // True when events come on fd within 10 s (a bound far past what any step here takes).
  static bool Waits(int fd, short events) {
    pollfd wanted{fd, events, 0};
    return poll(&wanted, 1, 10000) == 1 && (wanted.revents & events) != 0;
  }

  FakeClock clock_{Clock::now()};
  const std::string endpoint_ = dvk_test::PrivateEndpoint("server");
  dvksvc::ServiceLog log_{nullptr};
  std::unique_ptr<dvksvc::UnixServer> server_;
  std::vector<int> clients_;
};

TEST_F(UnixServerTest, AReplyDeadlineThatPassesWhileTheReplyIsWrittenDropsOnlyThatClient) {
  StartServer();
  const int stalled = AskAndStall();
  ASSERT_GE(stalled, 0);
  // The server closes it when the reply's 10 s are up, part of the reply unsent.
  clock_.Advance(std::chrono::seconds(11));
  ASSERT_TRUE(Waits(stalled, POLLRDHUP));
  EXPECT_LT(dvk_test::ReadToEnd(stalled).size(), sdswire::kDefaultMaxReplyBytes - 4096);

  // A client that reads has the same reply whole, and the server goes on.
  const std::string whole = dvk_test::RawExchange(endpoint_, dvk_test::FindRequest("c", "big"));
  EXPECT_GT(whole.size(), sdswire::kDefaultMaxReplyBytes - 4096);
  EXPECT_NE(dvk_test::RawExchange(endpoint_, dvk_test::kVersionRequest).find("SUCCESS"),
            std::string::npos);
}

TEST_F(UnixServerTest, StopWhileRepliesAreWrittenReturnsAtOnceAndClosesTheirClients) {
  StartServer();  // replies have 10 s, and the clock stands still
  const int first = AskAndStall();
  const int second = AskAndStall();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  server_->Stop();  // returns: it does not wait for the replies' time
  for (int fd : {first, second}) EXPECT_TRUE(Waits(fd, POLLRDHUP));
}

}  // namespace
}  // namespace dvksvc_test
