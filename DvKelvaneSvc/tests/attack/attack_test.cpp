// The service against hostile local users, at the scale that took it down before it had
// its limits: unread replies, another user's unfinished requests, a refused user's idle
// connections, and the descriptor limit. Each attacker is a child process of another uid;
// the victims are this process (root, always allowed). Run in the release build only
// (label "attack"): memory peaks under a sanitizer say nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dvk_test/attacker.h"
#include "integration_fixture.h"

namespace dvksvc_test {
namespace {

using dvk_test::Attacker;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kVersion = dvk_test::kVersionRequest;

class AttackTest : public LiveServiceTest {
 protected:
  void SetUp() override {
    std::string why_not;
    if (!dvk_test::CanAttack(&why_not)) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << why_not << " (CI runs as root)";
      GTEST_SKIP() << why_not;
    }
    LiveServiceTest::SetUp();
  }

  // How many of count VERSION exchanges succeed, one after another.
  int VersionsServed(int count) {
    int served = 0;
    for (int i = 0; i < count; ++i) {
      if (ErrorOf(RawExchange(endpoint_, kVersion, false, nullptr, 10)) == "SUCCESS") ++served;
    }
    return served;
  }

  long PeakKiB() const { return dvk_test::ProcessStatusKiB(service_->pid(), "VmHWM:"); }

  int LogLines() const {
    const std::string log = dvk_test::ReadFile(log_path());
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }
};

TEST_F(AttackTest, FifteenHundredUnreadMegabyteRepliesKeepThePeakUnder512MiB) {
  const std::string value = R"({"v":")" + std::string(1000000, 'm') + "\"}";
  ASSERT_EQ(ErrorOf(Exchange(dvk_test::CreateRequest("_Big", "k", value))), "SUCCESS");
  const std::string find = dvk_test::FindRequest("_Big", "k");

  Attacker attacker(endpoint_, {Attacker::Kind::kUnreadReplies, 1500, find});
  ASSERT_TRUE(attacker.ready()) << attacker.failure();
  EXPECT_EQ(attacker.opened(), 1500);
  // The service has read and answered (or refused) every request by the time this user's
  // own requests are served behind them.
  std::this_thread::sleep_for(seconds(2));
  EXPECT_GE(VersionsServed(100), 99);
  EXPECT_EQ(ErrorOf(Exchange(find)), "SUCCESS");
  const long peak = PeakKiB();
  EXPECT_GT(peak, 0);
  RecordProperty("service_peak_kib", std::to_string(peak));
  EXPECT_LT(peak, 512 * 1024) << "KiB";
}

TEST_F(AttackTest, AnotherUsersUnfinished48MiBRequestsLeaveOthersServed) {
  ASSERT_TRUE(Start({"--allow-user", std::to_string(dvk_test::kAttackerUid)}));
  Attacker attacker(endpoint_, {Attacker::Kind::kUnfinishedRequests, 2, "", 48u << 20});
  ASSERT_TRUE(attacker.ready()) << attacker.failure();

  // Past the 10 s deadline, after which the attacker sends its requests again.
  int versions = 0, served = 0, creates_served = 0;
  const std::string value = R"({"v":")" + std::string(400 * 1000, 'c') + "\"}";
  for (int round = 0; round < 10; ++round) {
    versions += 100;
    served += VersionsServed(100);
    const std::string key = "k" + std::to_string(round);
    if (ErrorOf(RawExchange(endpoint_, dvk_test::CreateRequest("_C", key, value), false, nullptr,
                            30)) == "SUCCESS") {
      ++creates_served;
    }
    std::this_thread::sleep_for(milliseconds(1200));
  }
  EXPECT_GE(served * 100, versions * 99) << served << " of " << versions;
  EXPECT_GE(creates_served, 9);
}

TEST_F(AttackTest, ARefusedUsersSixThousandIdleConnectionsCostNothing) {
  // The attacker is refused; some other user is allowed.
  ASSERT_TRUE(Start({"--allow-user", std::to_string(dvk_test::kAttackerUid - 1)}, 4096));
  Attacker attacker(endpoint_, {Attacker::Kind::kIdle, 6000, "", 0});
  ASSERT_TRUE(attacker.ready()) << attacker.failure();
  EXPECT_EQ(attacker.opened(), 6000);
  EXPECT_GE(VersionsServed(1000), 990);
  EXPECT_LT(LogLines(), 200) << dvk_test::ReadFile(log_path());
}

TEST_F(AttackTest, AtTheDescriptorLimitClientsAreTurnedAwayWithoutABusyLoop) {
  // A quarter of 256 for each user: five users' idle connections take every descriptor
  // until their first byte's deadline (3 s) closes them.
  ASSERT_TRUE(Start({}, 256));
  std::vector<std::unique_ptr<Attacker>> attackers;
  for (uid_t uid = dvk_test::kAttackerUid - 4; uid <= dvk_test::kAttackerUid; ++uid) {
    attackers.push_back(std::make_unique<Attacker>(
        endpoint_, Attacker::Plan{Attacker::Kind::kIdle, 64, "", 0, uid}));
    ASSERT_TRUE(attackers.back()->ready()) << uid << " " << attackers.back()->failure();
  }
  const double cpu_before = dvk_test::ProcessCpuSeconds(service_->pid());
  // While the limit holds, a client gets its answer or is told why not; never a cut reply.
  int turned_away = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string reply = RawExchange(endpoint_, kVersion, false, nullptr, 10);
    const std::string code = ErrorOf(reply);
    if (code == "TOO_LARGE" && reply.find("descriptor") != std::string::npos) {
      ++turned_away;
    } else {
      EXPECT_EQ(code, "SUCCESS") << reply;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  // Whether a client is turned away or takes a descriptor freed meanwhile is the
  // scheduler's choice; either way it is answered.
  RecordProperty("turned_away", std::to_string(turned_away));
  std::this_thread::sleep_for(seconds(3));
  // A loop on accept() would burn seconds of processor time for each second waited.
  EXPECT_LT(dvk_test::ProcessCpuSeconds(service_->pid()) - cpu_before, 1.5);
  EXPECT_GE(VersionsServed(100), 99);
  const std::string log = dvk_test::ReadFile(log_path());
  EXPECT_NE(log.find("Too many open files"), std::string::npos) << log;
  EXPECT_LT(LogLines(), 30) << log;
}

}  // namespace
}  // namespace dvksvc_test
