// Connections as any local user can open them, against the real service: crowds that send
// nothing or a byte at a time hold up nobody, access limited to chosen users holds, and the
// verbose log counts the connections that sent nothing.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dvk_test/cannot_run.h"
#include "integration_fixture.h"

namespace dvksvc_test {
namespace {

constexpr const char* kVersion = dvk_test::kVersionRequest;

class ConnectionsTest : public LiveServiceTest {
 protected:
  // Opens count connections; with first_bytes, each sends them and no more.
  std::vector<int> OpenCrowd(int count, const std::string& first_bytes) {
    std::vector<int> crowd;
    for (int i = 0; i < count; ++i) {
      const int fd = Connect(endpoint_, 30);
      if (fd < 0) break;
      if (!first_bytes.empty()) send(fd, first_bytes.data(), first_bytes.size(), MSG_NOSIGNAL);
      crowd.push_back(fd);
    }
    return crowd;
  }
  static void Close(std::vector<int>& crowd) {
    for (int fd : crowd) close(fd);
    crowd.clear();
  }
};

TEST_F(ConnectionsTest, IdleAndDrippingCrowdsHoldUpNobodyAndAreAnsweredAtTheirDeadline) {
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_cur < 4000 && files.rlim_max >= 4000) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // Many more than the service has threads: 2,000 silent, 500 with half a request.
  std::vector<int> idle = OpenCrowd(2000, "");
  std::vector<int> dripping = OpenCrowd(500, R"({"_COMMAND":"VERS)");
  ASSERT_EQ(idle.size(), 2000u);
  ASSERT_EQ(dripping.size(), 500u);
  for (int i = 0; i < 50; ++i) {
    // Within the client's own wait of 5 s, as the library waits for a busy pipe.
    ASSERT_EQ(ErrorOf(RawExchange(endpoint_, kVersion, false, nullptr, 5)), "SUCCESS") << i;
  }
  // One more byte from every dripping client keeps them waiting, not served.
  for (int fd : dripping) send(fd, "I", 1, MSG_NOSIGNAL);
  EXPECT_EQ(ErrorOf(RawExchange(endpoint_, kVersion, false, nullptr, 5)), "SUCCESS");

  // Their time is up 10 s after they connected: each gets its error reply and the close.
  for (std::vector<int>* crowd : {&dripping, &idle}) {
    for (int fd : *crowd) {
      const std::string reply = dvk_test::ReadToEnd(fd);
      ASSERT_EQ(ErrorOf(reply), "BAD_REQUEST") << reply;
      ASSERT_NE(reply.find("time"), std::string::npos) << reply;
    }
    Close(*crowd);
  }
  EXPECT_EQ(ErrorOf(Exchange(kVersion)), "SUCCESS");
}

// Runs one exchange as uid and gid in a child process; returns the reply's "_ERROR".
std::string ExchangeAs(const std::string& endpoint, uid_t uid, gid_t gid) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "(no pipe)";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
    const std::string code = ErrorOf(RawExchange(endpoint, kVersion, false, nullptr, 5));
    if (write(pipe_fds[1], code.data(), code.size()) < 0) _exit(3);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string code;
  char buffer[256];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    code.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return code.empty() ? "(child failed)" : code;
}

TEST_F(ConnectionsTest, AccessLimitedToChosenUsersOrAGroupIsCheckedOnEachConnection) {
  if (geteuid() != 0) DVK_CANNOT_RUN_HERE("needs root to connect as other users");
  const passwd* nobody = getpwnam("nobody");
  const group* nogroup = getgrnam("nogroup");
  ASSERT_NE(nobody, nullptr);
  ASSERT_NE(nogroup, nullptr);
  const uid_t other_uid = nobody->pw_uid;
  const gid_t other_gid = nogroup->gr_gid;
  const uid_t stranger = 54321;  // a user the machine does not know

  // By default every local user.
  EXPECT_EQ(ExchangeAs(endpoint_, stranger, stranger), "SUCCESS");

  const struct {
    std::vector<std::string> settings;
    std::string nobody_gets, stranger_gets, stranger_in_nogroup_gets;
  } cases[] = {
      {{"--allow-user", "nobody"}, "SUCCESS", "ACCESS_DENIED", "ACCESS_DENIED"},
      {{"--allow-user", std::to_string(stranger)}, "ACCESS_DENIED", "SUCCESS", "SUCCESS"},
      {{"--allow-group", "nogroup"}, "SUCCESS", "ACCESS_DENIED", "SUCCESS"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Start(c.settings)) << c.settings[1];
    EXPECT_EQ(ExchangeAs(endpoint_, other_uid, other_gid), c.nobody_gets) << c.settings[1];
    EXPECT_EQ(ExchangeAs(endpoint_, stranger, stranger), c.stranger_gets) << c.settings[1];
    EXPECT_EQ(ExchangeAs(endpoint_, stranger, other_gid), c.stranger_in_nogroup_gets)
        << c.settings[1];
    // Root and the service's own user (here both root) always may.
    EXPECT_EQ(ErrorOf(Exchange(kVersion)), "SUCCESS") << c.settings[1];
  }
}

TEST_F(ConnectionsTest, OneUserHoldsAQuarterOfTheDescriptorsInConnectionsAndOthersAreServed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_TRUE(Start({}, 256));  // a cap of 64 connections for each user
  std::vector<int> idle = OpenCrowd(64, "");
  ASSERT_EQ(idle.size(), 64u);
  // Well within the first byte's 3 s, every one of them has been taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string refused = RawExchange(endpoint_, kVersion, false, nullptr, 5);
  EXPECT_EQ(ErrorOf(refused), "TOO_LARGE") << refused;
  EXPECT_NE(refused.find("64 connections"), std::string::npos) << refused;
  EXPECT_EQ(ExchangeAs(endpoint_, nobody->pw_uid, nobody->pw_gid), "SUCCESS");
  Close(idle);
  std::string code;
  for (int i = 0; i < 100 && code != "SUCCESS"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    code = ErrorOf(RawExchange(endpoint_, kVersion, false, nullptr, 5));
  }
  EXPECT_EQ(code, "SUCCESS");
}

// Each request's line names its real size; connections that sent nothing are counted, not a
// line each, and the stop's own wake-up connections are not among them.
TEST_F(ConnectionsTest, TheVerboseLogCountsSilentConnectionsAndShowsEachRequestsSize) {
  ASSERT_TRUE(Start({"--verbose"}));
  const std::size_t started_at = dvk_test::ReadFile(log_path()).size();
  std::vector<int> silent = OpenCrowd(20, "");
  ASSERT_EQ(silent.size(), 20u);
  Close(silent);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all taken and closed
  EXPECT_EQ(ErrorOf(Exchange(kVersion)), "SUCCESS");
  ASSERT_EQ(service_->StopWith(SIGTERM), 0);
  const std::string log = dvk_test::ReadFile(log_path()).substr(started_at);
  const std::string size = std::to_string(std::string(kVersion).size());
  EXPECT_NE(log.find("VERSION SUCCESS, " + size + " -> "), std::string::npos) << log;
  const std::regex count_line("(\\d+) connections? closed without a request");
  std::size_t lines = 0;
  std::size_t counted = 0;
  for (std::sregex_iterator it(log.begin(), log.end(), count_line), end; it != end; ++it) {
    ++lines;
    counted += std::stoul((*it)[1]);
  }
  // The start's probe for readiness is a VERSION too: every silent one is the test's.
  EXPECT_EQ(counted, 20u) << log;
  EXPECT_LE(lines, 3u) << log;  // at most one a second, and one at the stop
}

TEST_F(ConnectionsTest, AnUnknownUserOrGroupStopsTheStartWithItsName) {
  for (const char* setting : {"--allow-user", "--allow-group"}) {
    EXPECT_FALSE(Start({setting, "no-such-name-here"})) << setting;
    EXPECT_NE(dvk_test::ReadFile(log_path()).find("no-such-name-here"), std::string::npos)
        << setting;
  }
}

}  // namespace
}  // namespace dvksvc_test
