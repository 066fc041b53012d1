// The pipe client against a scripted pipe: busy pipes, partial writes, reads in pieces,
// zero bytes, the reply bound, and the peer check.
#include "link/pipe_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "scripted_platform.h"

namespace dvk_test {
namespace {

using DRVL_SDS::link::kMaxReplySize;
using DRVL_SDS::link::kReceiveBufferSize;
using DRVL_SDS::link::kScannedBeforeALook;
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

// Bytes and the close that are there already are read before a long reply is scanned;
// the scan ends the reply only where the next read would wait. A short reply is scanned
// first, which costs less than the look.
TEST_F(PipeClientTest, WhatIsThereAlreadyIsReadOnAndAWaitIsScannedFor) {
  using Step = ScriptedPlatform::ReadStep;
  const dvp::ErrorCode ok = dvp::kErrorSuccess;
  const std::string filler(kScannedBeforeALook, 'x');
  const std::string long_value = "{\"a\":\"" + filler + "\"}";
  const std::string long_junk = "<html>" + filler;
  const struct {
    const char* what;
    std::vector<Step> reads;  // a step left over is one the client never waited for
    std::string reply;
    std::size_t reads_left;
  } cases[] = {
      {"short and complete, the end kept open",
       {{ok, "{\"a\":1}"}, {ok, "never read"}},
       "{\"a\":1}",
       1},
      {"long and complete, the end kept open",
       {{ok, long_value}, {ok, "never read"}},
       long_value,
       1},
      {"pieces there at once",
       {{ok, "{\"a\""}, {ok, ":1", 1, true}, {ok, "}", 1, true}, {ok, "never read"}},
       "{\"a\":1}",
       1},
      {"closed mid-value with the pieces there",
       {{ok, "{\"a\""}, {ok, ":1", 1, true}},
       "{\"a\":1",
       0},
      {"more there with a long value",
       {{ok, long_value}, {ok, "{\"b\"", 1, true}, {ok, "never read"}},
       long_value + "{\"b\"",
       1},
      {"more there with a short value",
       {{ok, "{\"a\":1}"}, {ok, "{\"b\"", 1, true}, {ok, "never read"}},
       "{\"a\":1}",
       2},
      {"more after a long value, after a wait", {{ok, long_value}, {ok, "{\"b\""}}, long_value, 1},
      {"never JSON, long, and more there",
       {{ok, long_junk}, {ok, "<body>", 1, true}, {ok, "never read"}},
       long_junk + "<body>",
       1},
      {"a zero byte in a piece there already",
       {{ok, "{\"a\":"}, {ok, std::string("1}\0{}", 5), 1, true}, {ok, "never read"}},
       "{\"a\":1}",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPlatform platform;
    platform.reads.assign(c.reads.begin(), c.reads.end());
    std::string reply;
    EXPECT_TRUE(PipeTransact(platform, kPipe, kRequest, reply));
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(platform.reads.size(), c.reads_left);
    EXPECT_EQ(platform.open_pipes, 0);
  }
}

TEST_F(PipeClientTest, MoreDataAppendsTheFullBufferThenTheRest) {
  const std::string first = "[\"" + std::string(kReceiveBufferSize - 2, 'x');
  platform_.reads = {{dvp::kErrorMoreData, first}, {dvp::kErrorSuccess, "\"]"}};
  EXPECT_TRUE(Transact());
  EXPECT_EQ(reply_, first + "\"]");
  // The rest of a message is there: read without a look first.
  EXPECT_EQ(platform_.Calls("Read"),
            (Steps{"Read 1048576", "Read 1048576", "ReadIfReady 1048576"}));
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

// A server known by its process id: the service manager's command line of the service, as
// the registry holds it, names the program that the server must run.
struct ServerProgramCase {
  const char* what;
  const char* image;            // the server's program file
  const char* command_line;     // ImagePath
  dvp::ErrorCode image_result;  // reading the server's program
  dvp::ErrorCode registry_result;
  dvp::ErrorCode expand_result;
  bool accepted;
};

TEST_F(PipeClientTest, AServerProcessMustRunTheRegisteredProgram) {
  const dvp::ErrorCode ok = dvp::kErrorSuccess;
  const dvp::ErrorCode missing = dvp::kErrorFileNotFound;
  const dvp::ErrorCode denied = dvp::kErrorAccessDenied;
  const char* const svc = "C:/svc/DvKelvaneSvc.exe";
  const ServerProgramCase cases[] = {
      {"the service", svc, "\"C:/svc/DvKelvaneSvc.exe\" service", ok, ok, ok, true},
      {"the service in a console", svc, "\"C:/svc/DvKelvaneSvc.exe\" service --verbose", ok, ok, ok,
       true},
      {"names differ in case only", "c:/SVC/dvkelvanesvc.EXE", "\"C:/svc/DvKelvaneSvc.exe\"", ok,
       ok, ok, true},
      {"another program", "C:/Users/x/squat.exe", "\"C:/svc/DvKelvaneSvc.exe\" service", ok, ok, ok,
       false},
      {"a copy elsewhere", "C:/Users/x/DvKelvaneSvc.exe", "\"C:/svc/DvKelvaneSvc.exe\"", ok, ok, ok,
       false},
      {"service not registered", svc, "", ok, missing, ok, false},
      {"server's program unreadable", svc, "\"C:/svc/DvKelvaneSvc.exe\"", denied, ok, ok, false},
      {"environment not expandable", svc, "\"C:/svc/DvKelvaneSvc.exe\"", ok, ok, denied, false},
      {"quote never closed", svc, "\"C:/svc/DvKelvaneSvc.exe service", ok, ok, ok, false},
  };
  for (const ServerProgramCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPlatform platform;
    platform.peer = ScriptedPlatform::ProcessPeer(77);
    platform.process_image = ScriptedPlatform::Wide(c.image);
    platform.image_result = c.image_result;
    platform.registry_value = ScriptedPlatform::Wide(c.command_line);
    platform.registry_result = c.registry_result;
    platform.expand_result = c.expand_result;
    platform.reads.push_back({dvp::kErrorSuccess, "{}"});
    std::string reply;
    EXPECT_EQ(PipeTransact(platform, kPipe, kRequest, reply), c.accepted);
    EXPECT_EQ(platform.written, c.accepted ? kRequest : "");
    EXPECT_EQ(platform.open_pipes, 0);
  }
}

// A pipe that the system or the Administrators group owns needs no program check; a user's
// pipe, or one whose owner is not known, is served by the service's program or refused.
TEST_F(PipeClientTest, APipeOwnedByTheSystemPassesWhateverItsProgram) {
  const std::optional<std::string> unknown;
  const struct {
    std::optional<std::string> owner;
    bool accepted;
  } cases[] = {
      {"S-1-5-18", true},
      {"S-1-5-32-544", true},
      {"S-1-5-21-1004336348-1177238915-682003330-1000", false},
      {"S-1-5-19", false},  // LocalService: any service of that account could squat
      {unknown, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner.value_or("unknown"));
    ScriptedPlatform platform;
    platform.peer = ScriptedPlatform::ProcessPeer(77);
    platform.peer.owner = c.owner;
    platform.process_image = ScriptedPlatform::Wide("C:/Users/x/squat.exe");
    platform.registry_value = ScriptedPlatform::Wide("\"C:/svc/DvKelvaneSvc.exe\" service");
    platform.reads.push_back({dvp::kErrorSuccess, "{}"});
    std::string reply;
    EXPECT_EQ(PipeTransact(platform, kPipe, kRequest, reply), c.accepted);
    EXPECT_EQ(platform.written, c.accepted ? kRequest : "");
    // The owner decides before anything else is read.
    EXPECT_EQ(platform.Calls("ProcessImagePath").empty(), c.accepted);
  }
}

// The check reads the connection, the registry and the server's process; the service
// manager only ever hears from the service start, and not at all while the installer's lock
// file is there.
TEST_F(PipeClientTest, TheProcessCheckAsksNothingOfTheServiceManager) {
  for (bool lock_file : {true, false}) {
    SCOPED_TRACE(lock_file ? "lock file" : "no lock file");
    ScriptedPlatform platform;
    platform.lock_file_exists = lock_file;
    platform.manager_result = dvp::kErrorSuccess;
    platform.statuses = {{dvp::kErrorSuccess, Status(dvp::kServiceRunning)}};
    platform.peer = ScriptedPlatform::ProcessPeer(77);
    platform.registry_value = ScriptedPlatform::Wide("\"%ROOT%/DvKelvaneSvc.exe\" service");
    platform.process_image = ScriptedPlatform::Wide("%ROOT%/DvKelvaneSvc.exe");
    platform.reads.push_back({dvp::kErrorSuccess, "{}"});
    std::string reply;
    EXPECT_TRUE(PipeTransact(platform, kPipe, kRequest, reply));
    const std::size_t peer = static_cast<std::size_t>(
        std::find(platform.trace.begin(), platform.trace.end(), "Peer") - platform.trace.begin());
    ASSERT_LT(peer, platform.trace.size());
    EXPECT_EQ(Steps(platform.trace.begin() + static_cast<std::ptrdiff_t>(peer),
                    platform.trace.begin() + static_cast<std::ptrdiff_t>(peer) + 5),
              (Steps{"Peer",
                     "ReadMachineString SYSTEM\\CurrentControlSet\\Services\\DvKelvaneSvc 0x20019 "
                     "ImagePath 32768",
                     "Expand \"%ROOT%/DvKelvaneSvc.exe\" service", "ProcessImagePath 77",
                     "SamePath %ROOT%/DvKelvaneSvc.exe %ROOT%/DvKelvaneSvc.exe"}));
    EXPECT_EQ(platform.Calls("Write"), (Steps{"Write 43"}));
    // The service start's one status read, or nothing at all.
    EXPECT_EQ(platform.Calls("Query").size(), lock_file ? 0u : 1u);
    EXPECT_EQ(platform.Calls("OpenService").empty(), lock_file);
  }
}

}  // namespace
}  // namespace dvk_test
