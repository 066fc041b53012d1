// The service start against a scripted service manager and a fake clock.
#include "link/service_start.h"

#include <gtest/gtest.h>

#include <vector>

#include "scripted_platform.h"

namespace dvk_test {
namespace {

using DRVL_SDS::link::EnsureServiceStarted;
using Steps = std::vector<std::string>;

constexpr std::uint32_t kStopped = dvp::kServiceStopped;
constexpr std::uint32_t kStartPending = dvp::kServiceStartPending;
constexpr std::uint32_t kStopPending = dvp::kServiceStopPending;
constexpr std::uint32_t kRunning = dvp::kServiceRunning;

// The platform answers from the queued statuses and records its calls in a trace, so a case
// scripts the states, runs EnsureServiceStarted once and compares the calls it made.
class ServiceStartTest : public ::testing::Test {
 protected:
  // Cases that build a ScriptedPlatform of their own bypass this line and set manager_result
  // themselves.
  void SetUp() override { platform_.manager_result = dvp::kErrorSuccess; }
  // Appends to the script, one status for each later query, so several calls in a row build one
  // longer sequence. Once the script is used up, the next query fails.
  void ScriptStatuses(std::initializer_list<dvp::ServiceStatus> statuses) {
    for (const dvp::ServiceStatus& status : statuses) {
      platform_.statuses.push_back({dvp::kErrorSuccess, status});
    }
  }
  // The calls after the lock-file test, which every case but the lock file's passes.
  Steps ServiceCalls() const {
    // Drops the data folder and lock file calls. The trace must hold at least those two entries,
    // so the case without a data folder, which records only one of them, compares the whole trace
    // instead.
    Steps steps(platform_.trace.begin() + 2, platform_.trace.end());
    return steps;
  }
  // Handles must balance on the early exits as well. This covers platform_ only; cases with a
  // platform of their own check the close calls or the count themselves.
  void TearDown() override { EXPECT_EQ(platform_.open_service_handles, 0); }

  ScriptedPlatform platform_;
};

const Steps kOpen = {"OpenServiceManager 0x5", "OpenService DvKelvaneSvc 0x14"};
// The reverse of the opening order: the service handle goes before the manager it came from.
const Steps kClose = {"CloseService", "CloseManager"};

Steps Join(std::initializer_list<Steps> parts) {
  Steps all;
  for (const Steps& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(ServiceStartTest, LockFileLeavesTheServiceAlone) {
  platform_.lock_file_exists = true;
  EnsureServiceStarted(platform_);
  EXPECT_EQ(platform_.trace,
            (Steps{"CommonDataFolder", "FileExists /data/DvKelvane-installer.init.lock"}));
}

// Without a folder there is no lock file path to test, and the start goes on as if no lock file
// existed.
TEST_F(ServiceStartTest, NoDataFolderSkipsTheLockFileTest) {
  platform_.data_folder_result = dvp::kErrorFileNotFound;
  ScriptStatuses({Status(kRunning)});
  EnsureServiceStarted(platform_);
  EXPECT_EQ(platform_.trace, Join({{"CommonDataFolder"}, kOpen, {"Query"}, kClose}));
}

TEST_F(ServiceStartTest, FailuresToOpenEndQuietlyAndCloseWhatOpened) {
  // Nothing was opened here, so no close call may follow.
  platform_.manager_result = dvp::kErrorAccessDenied;
  EnsureServiceStarted(platform_);
  EXPECT_EQ(ServiceCalls(), (Steps{"OpenServiceManager 0x5"}));

  // The manager opens but the service does not, so only the manager is closed. A fresh platform
  // keeps the trace of the first half out of this one.
  ScriptedPlatform not_installed;
  not_installed.manager_result = dvp::kErrorSuccess;
  not_installed.service_result = dvp::kErrorServiceDoesNotExist;
  EnsureServiceStarted(not_installed);
  EXPECT_EQ(Steps(not_installed.trace.begin() + 2, not_installed.trace.end()),
            Join({kOpen, {"CloseManager"}}));
  EXPECT_EQ(not_installed.open_service_handles, 0);
}

TEST_F(ServiceStartTest, OnlyAStoppedOrStoppingServiceIsStarted) {
  const std::uint32_t untouched[] = {kStartPending, kRunning, 5 /* continue pending */,
                                     6 /* pause pending */, 7 /* paused */};
  // One status is queued per state. A second query would show up in the trace, so the comparison
  // also proves that these states are not waited on.
  for (std::uint32_t state : untouched) {
    ScriptedPlatform platform;
    platform.manager_result = dvp::kErrorSuccess;
    platform.statuses.push_back({dvp::kErrorSuccess, Status(state)});
    EnsureServiceStarted(platform);
    EXPECT_EQ(Steps(platform.trace.begin() + 2, platform.trace.end()),
              Join({kOpen, {"Query"}, kClose}))
        << state;
  }
  // A stopping service gets its start request directly after the first query, with no wait for it
  // to reach the stopped state.
  for (std::uint32_t state : {kStopped, kStopPending}) {
    ScriptedPlatform platform;
    platform.manager_result = dvp::kErrorSuccess;
    platform.statuses.push_back({dvp::kErrorSuccess, Status(state)});
    platform.statuses.push_back({dvp::kErrorSuccess, Status(kRunning)});
    EnsureServiceStarted(platform);
    // Running at the first read after the start: no sleep at all.
    EXPECT_EQ(Steps(platform.trace.begin() + 2, platform.trace.end()),
              Join({kOpen, {"Query", "Start", "Query"}, kClose}))
        << state;
  }
}

TEST_F(ServiceStartTest, FailedQueriesAndRefusedStartsEndTheCall) {
  // No status is scripted, so the very first query has nothing to answer with, and no start may be
  // tried on an unknown state.
  EnsureServiceStarted(platform_);  // the first query fails
  EXPECT_EQ(ServiceCalls(), Join({kOpen, {"Query"}, kClose}));

  ScriptedPlatform refused;
  refused.manager_result = dvp::kErrorSuccess;
  // A refused start ends the call without a status read, even when the refusal says that the
  // service already runs.
  refused.start_result = dvp::kErrorServiceAlreadyRunning;  // another thread won the race
  refused.statuses.push_back({dvp::kErrorSuccess, Status(kStopped)});
  EnsureServiceStarted(refused);
  EXPECT_EQ(Steps(refused.trace.begin() + 2, refused.trace.end()),
            Join({kOpen, {"Query", "Start"}, kClose}));

  ScriptedPlatform lost;  // the status read during the wait fails
  lost.manager_result = dvp::kErrorSuccess;
  lost.statuses.push_back({dvp::kErrorSuccess, Status(kStopped)});
  // The hint of 20000 gives a sleep of 2000. The script is then empty, so the query after the
  // sleep fails, and both handles must still be closed.
  lost.statuses.push_back({dvp::kErrorSuccess, Status(kStartPending, 1, 20000)});
  EnsureServiceStarted(lost);
  EXPECT_EQ(Steps(lost.trace.begin() + 2, lost.trace.end()),
            Join({kOpen, {"Query", "Start", "Query", "Sleep 2000", "Query"}, kClose}));
}

// The division drops the remainder before the limits apply: 10009 gives 1000 and 29999 gives 2999.
// A hint of 5000 gives 500, which is raised to 1000, and the largest 32-bit hint is cut to 3000.
TEST(StartPendingSleep, IsATenthOfTheHintWithin1000To3000) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 1000},     {5000, 1000},  {10009, 1000}, {15000, 1500},
      {29999, 2999}, {30000, 3000}, {60000, 3000}, {0xFFFFFFFF, 3000}};
  for (const auto& [hint, sleep] : cases) {
    EXPECT_EQ(DRVL_SDS::link::StartPendingSleep(hint), sleep) << hint;
  }
}

// The minimum sleep applies even to a hint of 0. After it 1000 ms have passed without progress,
// which is more than the hint allows, so the wait ends after this one sleep.
TEST_F(ServiceStartTest, ZeroHintWaitsOneSecondForProgress) {
  ScriptStatuses({Status(kStopped), Status(kStartPending, 0, 0), Status(kStartPending, 0, 0)});
  EnsureServiceStarted(platform_);
  EXPECT_EQ(platform_.Calls("Sleep"), (Steps{"Sleep 1000"}));
}

TEST_F(ServiceStartTest, EachRisingCheckPointRestartsTheWait) {
  // Hint 1500: sleeps of 1000, and every read raises the check point, so the wait goes on
  // well past the hint until the service runs.
  ScriptStatuses({Status(kStopped), Status(kStartPending, 1, 1500)});
  // Check points 1 to 6 are each read once and followed by a sleep; the seventh read after the
  // start finds the service running.
  for (std::uint32_t cp = 2; cp <= 6; ++cp) ScriptStatuses({Status(kStartPending, cp, 1500)});
  ScriptStatuses({Status(kRunning)});
  EnsureServiceStarted(platform_);
  EXPECT_EQ(platform_.Calls("Sleep").size(), 6u);
  // The fake clock moves with the sleeps, so six of 1000 ms show a wait four times as long as the
  // hint of 1500.
  EXPECT_EQ(platform_.now, 6000u);
}

TEST_F(ServiceStartTest, AStalledCheckPointIsWaitedForNoLongerThanTheHint) {
  // Hint 2500, sleeps of 1000: 1000 and 2000 ms without progress are within the hint, 3000
  // is past it. A falling check point is no progress either.
  for (std::uint32_t start : {0u, 0xFFFFFFFFu - 1500}) {  // the second wraps around
    // The second start value passes zero during the wait: 2000 ms later the clock reads 499.
    // Elapsed time must therefore come from a difference that wraps, since comparing the clock
    // with a deadline would go wrong there.
    ScriptedPlatform platform;
    platform.manager_result = dvp::kErrorSuccess;
    platform.now = start;
    // The check points read 4, 4, 3, 4. The mark to beat has to stay at 4 when 3 is read; if it
    // followed the fall, the last 4 would count as progress and restart the wait.
    for (const dvp::ServiceStatus& status :
         {Status(kStopped), Status(kStartPending, 4, 2500), Status(kStartPending, 4, 2500),
          Status(kStartPending, 3, 2500), Status(kStartPending, 4, 2500), Status(kRunning)}) {
      platform.statuses.push_back({dvp::kErrorSuccess, status});
    }
    EnsureServiceStarted(platform);
    EXPECT_EQ(platform.Calls("Sleep"), (Steps{"Sleep 1000", "Sleep 1000", "Sleep 1000"})) << start;
    // Queries take statuses off the front, so the one left over shows that the wait ended before
    // the service was seen running.
    EXPECT_EQ(platform.statuses.size(), 1u) << start;  // the running status is never read
    EXPECT_EQ(platform.open_service_handles, 0);
  }
}

TEST_F(ServiceStartTest, TheSleepFollowsTheCurrentHint) {
  // Each read brings a new hint and the next sleep uses it: 15000 gives 1500, 60000 is cut to
  // 3000, and 5000 is raised to 1000. The rising check points keep the wait alive in between.
  ScriptStatuses({Status(kStopped), Status(kStartPending, 1, 15000),
                  Status(kStartPending, 2, 60000), Status(kStartPending, 3, 5000),
                  Status(kStopped)});
  EnsureServiceStarted(platform_);
  // A service that stops again while starting ends the wait.
  EXPECT_EQ(platform_.Calls("Sleep"), (Steps{"Sleep 1500", "Sleep 3000", "Sleep 1000"}));
}

}  // namespace
}  // namespace dvk_test
