// The real service within a small address space: requests that cannot get the memory they
// need are answered, served or refused, and serving goes on.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "integration_fixture.h"

namespace dvksvc_test {
namespace {

// A sanitizer's shadow memory takes terabytes of address space: the service of such a build
// cannot start within a limit. The plain builds run these tests.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class MemoryExhaustionTest : public LiveServiceTest {};

TEST_F(MemoryExhaustionTest, TwoLargeCreatesWithinSevenHundredMiBAreAnsweredAndServingGoesOn) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit in 700 MiB";
  // A value of 54 MB, sent as the JSON string that CREATE takes.
  const std::string create = R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1","_COLLECTION":"c",)"
                             R"("_KEY":"large","_VALUE":"{\"text\":\")" +
                             std::string(54000000, 'x') + R"(\"}"})";
  // The verbose log writes a line per connection: that too needs memory.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--verbose"}}) {
    SCOPED_TRACE(options.empty() ? "quiet" : "verbose");
    ASSERT_TRUE(Start(options));
    const rlimit address_space{700u << 20, 700u << 20};
    ASSERT_EQ(prlimit(service_->pid(), RLIMIT_AS, &address_space, nullptr), 0);
    std::vector<std::string> replies(2);
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      clients.emplace_back([&, i] { replies[i] = Exchange(create); });
    }
    for (std::thread& client : clients) client.join();
    for (const std::string& reply : replies) {
      const std::string error = ErrorOf(reply);
      EXPECT_TRUE(error == "SUCCESS" || error == "ALREADY_EXISTS" || error == "TOO_LARGE")
          << reply.substr(0, 200);
    }
    EXPECT_EQ(ErrorOf(Exchange(dvk_test::kVersionRequest)), "SUCCESS");
  }
}

}  // namespace
}  // namespace dvksvc_test
