// The service started by socket activation serves on the socket it was handed, and leaves
// that socket listening when it stops, so that the next connection starts it again.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "integration_fixture.h"

namespace dvksvc_test {
namespace {

TEST(SocketActivationTest, ServesOnTheHandedSocketWhichOutlivesIt) {
  dvk_test::TempDir dir;
  const std::string handed_name = PrivateEndpoint();
  const int listener = ListenOn(handed_name);
  ASSERT_GE(listener, 0);
  const std::string own_name = PrivateEndpoint();  // given, and not to be used
  const std::string store = dir.File("store.db");
  const std::string log = dir.File("service.log");
  {
    ServiceProcess service(store, own_name, log, {}, listener, handed_name);
    ASSERT_TRUE(service.serving()) << dvk_test::ReadFile(log);
    EXPECT_EQ(ErrorOf(RawExchange(handed_name, R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1",)"
                                               R"("_COLLECTION":"c","_KEY":"k","_VALUE":"1"})")),
              "SUCCESS");
    EXPECT_EQ(RawExchange(own_name, R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})"), "");
    const int status = service.StopWith(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // A client that comes while no service runs waits in the socket's queue...
  std::future<std::string> waiting = std::async(std::launch::async, [&] {
    return RawExchange(handed_name, R"({"_COMMAND":"FIND","_PROTOCOL":"SDS-V1",)"
                                    R"("_COLLECTION":"c","_KEY":"k"})");
  });
  // ...and the next start answers it.
  ServiceProcess again(store, own_name, log, {}, listener, handed_name);
  ASSERT_TRUE(again.serving()) << dvk_test::ReadFile(log);
  EXPECT_EQ(ErrorOf(waiting.get()), "SUCCESS");
  close(listener);
}

}  // namespace
}  // namespace dvksvc_test
