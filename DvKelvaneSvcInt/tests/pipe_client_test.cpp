// The pipe client against a scripted pipe: busy pipes, partial writes, reads in pieces,
// zero bytes, the reply bound, and the peer check.
#include "link/pipe_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_platform.h"

namespace dvk_test {
namespace {

using DRVL_SDS::link::kMaxReplySize;
using DRVL_SDS::link::kReceiveBufferSize;
using DRVL_SDS::link::PipeTransact;
using Steps = std::vector<std::string>;

const std::string kPipe = "\\\\.\\pipe\\Test";
const std::string kRequest = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})";

class PipeClientTest : public ::testing::Test {
 protected:
  bool Transact() { return PipeTransact(platform_, kPipe, kRequest, reply_); }
  void TearDown() override { EXPECT_EQ(platform_.open_pipes, 0); }

  ScriptedPlatform platform_;
  std::string reply_;
};

TEST_F(PipeClientTest, AWholeExchangeOpensWritesReadsAndCloses) {
  platform_.reads.push_back({dvp::kErrorSuccess, R"({"_ERROR":"SUCCESS"})"});
  EXPECT_TRUE(Transact());
  EXPECT_EQ(reply_, R"({"_ERROR":"SUCCESS"})");
  EXPECT_EQ(platform_.written, kRequest);
  // The service start comes first, and finds no service manager here.
  EXPECT_EQ(platform_.trace,
            (Steps{"CommonDataFolder", "FileExists /data/DvKelvane-installer.init.lock",
                   "OpenServiceManager 0x5", "OpenPipe " + kPipe, "MessageMode", "Peer", "Write 43",
                   "Read 1048576", "ClosePipe"}));
}

TEST_F(PipeClientTest, ABusyPipeIsWaitedForAsOftenAsItTakes) {
  platform_.opens = {dvp::kErrorPipeBusy, dvp::kErrorPipeBusy, dvp::kErrorSuccess};
  platform_.reads.push_back({dvp::kErrorSuccess, "{}"});
  EXPECT_TRUE(Transact());
  EXPECT_EQ(platform_.Calls("WaitPipe"),
            (Steps{"WaitPipe " + kPipe + " 5000", "WaitPipe " + kPipe + " 5000"}));
  EXPECT_EQ(platform_.Calls("OpenPipe").size(), 3u);
  EXPECT_EQ(reply_, "{}");
}

TEST_F(PipeClientTest, NoConnectionFailsWithNothingToClose) {
  struct {
    std::deque<dvp::ErrorCode> opens;
    std::deque<dvp::ErrorCode> waits;
    std::size_t wait_calls;
  } cases[] = {
      {{dvp::kErrorFileNotFound}, {}, 0},                       // not running
      {{dvp::kErrorAccessDenied}, {}, 0},                       // not ours to open
      {{dvp::kErrorPipeBusy}, {dvp::kErrorSemTimeout}, 1},      // busy past the wait
      {{dvp::kErrorPipeBusy}, {dvp::kErrorFileNotFound}, 1},    // the wait failed
      {{dvp::kErrorPipeBusy, dvp::kErrorFileNotFound}, {}, 1},  // gone after the wait
  };
  for (auto& c : cases) {
    ScriptedPlatform platform;
    platform.opens = c.opens;
    platform.waits = c.waits;
    std::string reply;
    EXPECT_FALSE(PipeTransact(platform, kPipe, kRequest, reply));
    EXPECT_EQ(platform.Calls("WaitPipe").size(), c.wait_calls);
    EXPECT_TRUE(platform.Calls("Write").empty());
    EXPECT_TRUE(platform.Calls("ClosePipe").empty());
    EXPECT_EQ(platform.open_pipes, 0);
  }
}

TEST_F(PipeClientTest, PartialWritesGoOnFromTheFirstByteNotSent) {
  platform_.writes = {{dvp::kErrorSuccess, 3}, {dvp::kErrorSuccess, 5}};
  EXPECT_TRUE(Transact());
  EXPECT_EQ(platform_.written, kRequest);
  EXPECT_EQ(platform_.Calls("Write"), (Steps{"Write 43", "Write 40", "Write 35"}));
}

TEST_F(PipeClientTest, AFailedWriteClosesAndFailsWithoutReading) {
  platform_.writes = {{dvp::kErrorSuccess, 10}, {dvp::kErrorNoData, 0}};
  EXPECT_FALSE(Transact());
  EXPECT_TRUE(platform_.Calls("Read").empty());
  EXPECT_EQ(platform_.Calls("ClosePipe").size(), 1u);
}

TEST_F(PipeClientTest, AnEmptyRequestWritesNothing) {
  platform_.reads.push_back({dvp::kErrorSuccess, "{}"});
  EXPECT_TRUE(PipeTransact(platform_, kPipe, "", reply_));
  EXPECT_TRUE(platform_.Calls("Write").empty());
}

TEST_F(PipeClientTest, AReadThatFailsEndsTheReplyButNotTheExchange) {
  struct {
    std::vector<ScriptedPlatform::ReadStep> reads;
    std::string reply;
  } cases[] = {
      {{}, ""},                                    // closed without answering
      {{{dvp::kErrorGenFailure, "ignored"}}, ""},  // fails at once
      {{{dvp::kErrorSuccess, "{\"a\":"}, {dvp::kErrorBrokenPipe, ""}}, "{\"a\":"},  // cut
  };
  for (auto& c : cases) {
    ScriptedPlatform platform;
    platform.reads.assign(c.reads.begin(), c.reads.end());
    std::string reply;
    EXPECT_TRUE(PipeTransact(platform, kPipe, kRequest, reply));
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(platform.open_pipes, 0);
  }
}

TEST_F(PipeClientTest, ReadsGoOnUntilTheReplyIsOneCompleteValue) {
  platform_.reads = {{dvp::kErrorSuccess, "{\"_DATA\":\"a}"},
                     {dvp::kErrorSuccess, "\",\"_ERROR\""},
                     {dvp::kErrorSuccess, ":\"SUCCESS\"}"},
                     {dvp::kErrorSuccess, "never read"}};
  EXPECT_TRUE(Transact());
  EXPECT_EQ(reply_, R"({"_DATA":"a}","_ERROR":"SUCCESS"})");
  EXPECT_EQ(platform_.reads.size(), 1u);
}

TEST_F(PipeClientTest, MoreDataAppendsTheFullBufferThenTheRest) {
  const std::string first = "[\"" + std::string(kReceiveBufferSize - 2, 'x');
  platform_.reads = {{dvp::kErrorMoreData, first}, {dvp::kErrorSuccess, "\"]"}};
  EXPECT_TRUE(Transact());
  EXPECT_EQ(reply_, first + "\"]");
}

TEST_F(PipeClientTest, EachChunkEndsAtItsFirstZeroByte) {
  // The first chunk is cut at its zero byte; the value is not complete, so the next chunk
  // is read and cut in its turn.
  platform_.reads = {{dvp::kErrorSuccess, std::string("{\"a\":\0\"junk\"}", 12)},
                     {dvp::kErrorSuccess, std::string("1}\0{}", 5)}};
  EXPECT_TRUE(Transact());
  EXPECT_EQ(reply_, "{\"a\":1}");
}

TEST_F(PipeClientTest, AReplyThatCanNeverBeJsonEndsAtOnce) {
  platform_.reads = {{dvp::kErrorSuccess, "<html>"}, {dvp::kErrorSuccess, "never read"}};
  EXPECT_TRUE(Transact());
  EXPECT_EQ(reply_, "<html>");
}

TEST_F(PipeClientTest, AReplyPastTheBoundFailsTheExchange) {
  const std::string chunk(kReceiveBufferSize, 'x');
  const int chunks = static_cast<int>(kMaxReplySize / kReceiveBufferSize);
  platform_.reads = {{dvp::kErrorSuccess, "\""}, {dvp::kErrorSuccess, chunk, chunks}};
  EXPECT_FALSE(Transact());
  EXPECT_EQ(reply_, "");
  EXPECT_EQ(platform_.Calls("ClosePipe").size(), 1u);
}

// ---- The peer check: a refused server gets no byte of the request.

TEST_F(PipeClientTest, AServerOfAnotherUserIsRefused) {
  const std::optional<std::uint32_t> none;
  struct {
    const char* what;
    dvp::PipePeer peer;
    dvp::ErrorCode peer_result;
    std::optional<std::uint32_t> service_account;  // the uid of "dvkelvane", if any
    bool accepted;
    int account_lookups;
  } cases[] = {
      {"the caller's own", ScriptedPlatform::UserPeer(1000), dvp::kErrorSuccess, 990, true, 0},
      {"root", ScriptedPlatform::UserPeer(0), dvp::kErrorSuccess, 990, true, 0},
      {"the service account", ScriptedPlatform::UserPeer(990), dvp::kErrorSuccess, 990, true, 1},
      {"someone else", ScriptedPlatform::UserPeer(4242), dvp::kErrorSuccess, 990, false, 1},
      {"no service account", ScriptedPlatform::UserPeer(4242), dvp::kErrorSuccess, none, false, 1},
      {"nothing known", dvp::PipePeer{}, dvp::kErrorSuccess, 990, false, 0},
      {"query failed", ScriptedPlatform::UserPeer(990), dvp::kErrorInvalidHandle, 990, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPlatform platform;
    platform.peer = c.peer;
    platform.peer_result = c.peer_result;
    platform.service_account_user_id = c.service_account;
    platform.reads.push_back({dvp::kErrorSuccess, "{}"});
    std::string reply;
    EXPECT_EQ(PipeTransact(platform, kPipe, kRequest, reply), c.accepted);
    EXPECT_EQ(platform.written, c.accepted ? kRequest : "");
    EXPECT_EQ(platform.open_pipes, 0);
    EXPECT_EQ(platform.service_account_lookups, c.account_lookups);
  }
}

TEST_F(PipeClientTest, AServerProcessMustBeTheServicesProcess) {
  using Step = ScriptedPlatform::StatusStep;
  const dvp::ServiceStatus running = Status(dvp::kServiceRunning, 0, 0, 77);
  struct {
    const char* what;
    bool lock_file;
    std::deque<Step> statuses;
    std::uint32_t server_pid;
    bool accepted;
    std::size_t queries;
  } cases[] = {
      {"the start's read matches", false, {{0, running}}, 77, true, 1},
      {"another process", false, {{0, running}, {0, running}}, 78, false, 2},
      {"the service restarted since", false, {{0, running}, {0, Status(4, 0, 0, 78)}}, 78, true, 2},
      {"lock file: a read of its own", true, {{0, running}}, 77, true, 1},
      {"lock file, no status", true, {}, 77, false, 2},
      {"a spurious failure is read again",
       true,
       {{dvp::kErrorGenFailure, {}}, {0, running}},
       77,
       true,
       2},
  };
  for (auto& c : cases) {
    ScriptedPlatform platform;
    platform.manager_result = dvp::kErrorSuccess;
    platform.lock_file_exists = c.lock_file;
    platform.statuses = c.statuses;
    platform.peer = ScriptedPlatform::ProcessPeer(c.server_pid);
    platform.reads.push_back({dvp::kErrorSuccess, "{}"});
    std::string reply;
    EXPECT_EQ(PipeTransact(platform, kPipe, kRequest, reply), c.accepted) << c.what;
    EXPECT_EQ(platform.written, c.accepted ? kRequest : "") << c.what;
    EXPECT_EQ(platform.Calls("Query").size(), c.queries) << c.what;
    EXPECT_TRUE(platform.Calls("Start").empty()) << c.what;
    EXPECT_EQ(platform.open_service_handles, 0) << c.what;
    EXPECT_EQ(platform.open_pipes, 0) << c.what;
  }
}

TEST_F(PipeClientTest, TheOwnStatusReadAsksOnlyToQuery) {
  platform_.manager_result = dvp::kErrorSuccess;
  platform_.lock_file_exists = true;
  platform_.statuses = {{dvp::kErrorSuccess, Status(dvp::kServiceRunning, 0, 0, 77)}};
  platform_.peer = ScriptedPlatform::ProcessPeer(77);
  EXPECT_TRUE(Transact());
  EXPECT_EQ(platform_.Calls("Open"),
            (Steps{"OpenPipe " + kPipe, "OpenServiceManager 0x1", "OpenService DvKelvaneSvc 0x4"}));
}

}  // namespace
}  // namespace dvk_test
