/*
 * Checks the log that records each exchange with the service as a line for the request sent and a
 * line for the reply or the failure. Most tests queue answers on the fixture's transport, call
 * GetVersion through a handle and compare the file with the exact bytes expected. The log path is
 * shared by the handles, so a test that logs sets its own path in a fresh folder first. The last
 * test leaves the handles out and calls the log's append function from several threads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "dvk_test/temp_dir.h"
#include "handle_fixture.h"
#include "link/wire_log.h"

namespace dvk_test {
namespace {

constexpr const char* kVersionRequest = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})";

class WireLogTest : public HandleTest {
 protected:
  // The three texts returned are dropped; the tests need only the exchange and whether it
  // succeeded.
  bool Version() {
    std::string c, s, g;
    return db_->GetVersion(c, s, g);
  }
  TempDir dir_;
};

TEST_F(WireLogTest, NoFileWithoutALogPath) {
  transport_.Reply(kSuccessReply);
  EXPECT_TRUE(Version());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(WireLogTest, TwoLinesPerExchangeWithTheReplyAsReceived) {
  const std::string log = dir_.File("wire.log");
  EXPECT_TRUE(db_->SetLogFile(log));
  EXPECT_FALSE(std::filesystem::exists(log));  // SetLogFile opens nothing
  // Answers are used up in the order queued, one to a call. The line break inside this reply must
  // reach the log unchanged, so one logged reply can span several lines of the file.
  transport_.Reply("{\"_ERROR\":\"SUCCESS\",\r\n\"_DATA\":\"x\"}");
  transport_.Fail();
  transport_.Reply("");
  EXPECT_TRUE(Version());
  EXPECT_FALSE(Version());
  EXPECT_FALSE(Version());  // empty reply: sent, but no "_ERROR"
  EXPECT_EQ(ReadFile(log), std::string("SDK S:") + kVersionRequest +
                               "\nSDK R:{\"_ERROR\":\"SUCCESS\",\r\n\"_DATA\":\"x\"}\n" +
                               "SDK S:" + kVersionRequest + "\nSDK R:Communicate failed!!!\n" +
                               "SDK S:" + kVersionRequest + "\nSDK R:\n");
}

TEST_F(WireLogTest, AppendsToWhatTheFileHeld) {
  const std::string log = dir_.File("wire.log");
  { std::ofstream(log, std::ios::binary) << "old\n"; }
  db_->SetLogFile(log);
  transport_.Reply(kSuccessReply);
  Version();
  EXPECT_EQ(ReadFile(log),
            std::string("old\nSDK S:") + kVersionRequest + "\nSDK R:" + kSuccessReply + "\n");
}

TEST_F(WireLogTest, EmptyPathTurnsLoggingOffAndAMissingFolderIsSilent) {
  const std::string log = dir_.File("wire.log");
  EXPECT_TRUE(db_->SetLogFile(log));
  EXPECT_TRUE(db_->SetLogFile(""));
  transport_.Reply(kSuccessReply);
  EXPECT_TRUE(Version());
  EXPECT_FALSE(std::filesystem::exists(log));

  // Accepted although the folder is missing, since the path is not tried until an exchange. That
  // exchange still succeeds, and the folder is not created.
  EXPECT_TRUE(db_->SetLogFile(dir_.File("missing/wire.log")));
  transport_.Reply(kSuccessReply);
  EXPECT_TRUE(Version());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(WireLogTest, OneLogPathForEveryHandle) {
  const std::string log = dir_.File("wire.log");
  db_->SetLogFile(log);
  // This handle never gets a path of its own, yet its exchange lands in the file set through db_.
  Handle other = NewHandle();
  transport_.Reply(kSuccessReply);
  std::string c, s, g;
  other->GetVersion(c, s, g);
  EXPECT_NE(ReadFile(log).find("SDK S:"), std::string::npos);
}

TEST_F(WireLogTest, ThreadsExchangingAtOnceNeverPartTheLinesOfOneExchange) {
  const std::string log = dir_.File("wire.log");
  db_->SetLogFile(log);
  constexpr int kThreads = 4;
  constexpr int kExchanges = 50;
  // Longer than any stdio buffer, so that a line written in pieces would be cut into.
  const std::string filler(20000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run.
    threads.emplace_back([t, &filler] {
      for (int i = 0; i < kExchanges; ++i) {
        const std::string id = std::to_string(t) + "." + std::to_string(i);
        DRVL_SDS::link::AppendWireLog("request " + id + filler, "reply " + id + filler);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::istringstream lines(ReadFile(log));
  int exchanges = 0;
  for (std::string request, reply; std::getline(lines, request) && std::getline(lines, reply);) {
    ASSERT_EQ(request.rfind("SDK S:request ", 0), 0u) << exchanges;
    // 14 is the length of "SDK S:request ", so what remains between it and the filler is the id,
    // such as "3.49".
    const std::string id = request.substr(14, request.size() - 14 - filler.size());
    EXPECT_EQ(reply, "SDK R:reply " + id + filler) << exchanges;
    ++exchanges;
  }
  EXPECT_EQ(exchanges, kThreads * kExchanges);
}

}  // namespace
}  // namespace dvk_test
