// The library's own transport over real abstract Unix sockets, against servers inside the
// test on private socket names.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "dvk_test/cannot_run.h"
#include "dvk_test/temp_dir.h"
#include "handle_fixture.h"
#include "link/pipe_transport.h"
#include "link/transport.h"
#include "link/wire_log.h"
#include "sdswire/unix_socket_address.h"
#include "socket_server.h"

namespace dvk_test {
namespace {

using DRVL_SDS::link::DefaultTransport;
using DRVL_SDS::link::SetPipeNameForTesting;

// Compared byte for byte with what the server receives, so the order of the members and the lack
// of blanks matter.
const std::string kVersionRequest = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})";

// The version is pasted in without escaping, so it must not hold quotes, backslashes or control
// characters.
std::string VersionReply(const std::string& version) {
  return R"({"_DATA":")" + version + R"(","_ERROR":"SUCCESS","_SDSGUID":"{guid}"})";
}

// Points the library at a server of the test by pipe name. The server variable is declared after
// whatever its handler captures, because its destructor joins the thread that still uses those
// variables.
class SocketTransportTest : public ::testing::Test {
 protected:
  void UsePipe(const std::string& pipe_name) { SetPipeNameForTesting(pipe_name); }
  // Pipe name and log path are set back through free functions and not through the handle, so they
  // have to be cleared here or a later test could inherit them.
  void TearDown() override {
    SetPipeNameForTesting("");
    DRVL_SDS::link::ResetLogFilePath();
  }
  Handle db_ = NewHandle();
  std::string client_, service_, guid_;
};

TEST_F(SocketTransportTest, AReplyOfSeveralMebibytesArrivesWhole) {
  // The odd 17 bytes keep the length off a round buffer size, so a lost or repeated tail would
  // show.
  const std::string version(5 * 1024 * 1024 + 17, 'v');
  std::string received;
  SocketServer server("big", [&](int fd) {
    // Stored before the reply goes out. The client returns only after that reply, so the test can
    // read the string then without a lock.
    received = ReadRequest(fd);
    SendAll(fd, VersionReply(version));
  });
  UsePipe(server.pipe_name());
  // The size is compared before the text, so a short reply is reported by its length first.
  ASSERT_TRUE(db_->GetVersion(client_, service_, guid_));
  EXPECT_EQ(service_.size(), version.size());
  EXPECT_EQ(service_, version);
  EXPECT_EQ(guid_, "{guid}");
  EXPECT_EQ(received, kVersionRequest);
}

TEST_F(SocketTransportTest, ARequestLargerThanTheSocketBufferIsSentWhole) {
  // Three mebibytes with a server that is slow to read: the client has to carry on after partial
  // sends until the last byte has gone.
  const std::string request = "{\"_VALUE\":\"" + std::string(3 * 1024 * 1024, 'r') + "\"}";
  std::string received;
  SocketServer server("large-request", [&](int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the client's send waits
    received = ReadRequest(fd);
    // The smallest complete JSON object, enough for the client to stop reading.
    SendAll(fd, "{}");
  });
  UsePipe(server.pipe_name());
  std::string reply;
  ASSERT_TRUE(DefaultTransport().Transact(request, reply));
  EXPECT_EQ(reply, "{}");
  EXPECT_EQ(received.size(), request.size());
  EXPECT_EQ(received, request);
}

TEST_F(SocketTransportTest, AReplyWrittenInPiecesArrivesWhole) {
  const std::string reply = VersionReply("2.5.1");
  SocketServer server("pieces", [&](int fd) {
    ReadRequest(fd);
    // The reply is 56 bytes long, so it goes out as eight pieces of 7. Cuts fall inside names and
    // texts, and the client has to keep its place in the JSON across reads.
    for (std::size_t at = 0; at < reply.size(); at += 7) {
      SendAll(fd, reply.substr(at, 7));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // separate arrivals
    }
    // The connection stays open: the client stops because the value is complete.
    char byte;
    ::recv(fd, &byte, 1, 0);
  });
  UsePipe(server.pipe_name());
  ASSERT_TRUE(db_->GetVersion(client_, service_, guid_));
  EXPECT_EQ(service_, "2.5.1");
}

// The whole reply in one send, and the end kept open: the client must not wait for a close
// that only its own close would bring, whether it scans the reply before or after it looks
// for more.
TEST_F(SocketTransportTest, AReplyWhoseEndStaysOpenIsTakenAtOnce) {
  // The replies are 56 and 4147 bytes long, one far below and one just above 4096, so the end of
  // the value arrives at different places in the client's reading.
  for (const std::string& version : {std::string("2.5.1"), std::string(4096, 'v')}) {
    SCOPED_TRACE(version.size());
    std::atomic<bool> client_closed{false};
    {
      // The inner block ends the server before client_closed is read. Its destructor joins the
      // thread, and so waits until the handler has stored its result.
      SocketServer server("open-end", [&](int fd) {
        ReadRequest(fd);
        SendAll(fd, VersionReply(version));
        pollfd wait{fd, POLLIN, 0};
        char byte;
        // True only when the poll wakes within 10 s and the read then returns 0, which means that
        // the peer has closed. A timeout or further bytes give false.
        client_closed = ::poll(&wait, 1, 10000) == 1 && ::recv(fd, &byte, 1, 0) == 0;
      });
      UsePipe(server.pipe_name());
      ASSERT_TRUE(db_->GetVersion(client_, service_, guid_));
      EXPECT_EQ(service_, version);
    }                            // the server's handler has ended
    EXPECT_TRUE(client_closed);  // and not its wait of 10 s
  }
}

TEST_F(SocketTransportTest, TheServerReceivesTheRequestThatTheWireLogShows) {
  const std::string reply = R"({"_ERROR":"SUCCESS"})";
  std::string received;
  SocketServer server("zeros", [&](int fd) {
    received = ReadRequest(fd);
    SendAll(fd, reply);
  });
  UsePipe(server.pipe_name());
  TempDir dir;
  db_->SetLogFile(dir.File("wire.log"));
  // The key's trailing zero bytes, as a fixed buffer leaves them, are not sent.
  EXPECT_TRUE(db_->DeleteItem("c", std::string("k\0\0", 3)));
  const std::string request =
      R"({"_COLLECTION":"c","_COMMAND":"DELETE","_KEY":"k","_PROTOCOL":"SDS-V1"})";
  EXPECT_EQ(received, request);
  // The whole file is compared, so the log must hold exactly one line for each direction and the
  // same bytes as the socket carried.
  EXPECT_EQ(ReadFile(dir.File("wire.log")), "SDK S:" + request + "\nSDK R:" + reply + "\n");
}

TEST_F(SocketTransportTest, AServerThatClosesWithoutAnsweringGivesAnEmptyReply) {
  SocketServer server("mute", [](int fd) { ReadRequest(fd); });
  UsePipe(server.pipe_name());
  // The prefix shows that Transact appends to reply: with nothing received the text stays as it
  // was, and the exchange still counts as done.
  std::string reply = "kept ";
  EXPECT_TRUE(DefaultTransport().Transact(kVersionRequest, reply));
  EXPECT_EQ(reply, "kept ");

  TempDir dir;
  db_->SetLogFile(dir.File("wire.log"));
  // GetVersion judges the empty reply as a failure. The log keeps the two cases apart: an empty
  // "SDK R:" line here, the failure text when the exchange itself fails.
  EXPECT_FALSE(db_->GetVersion(client_, service_, guid_));
  EXPECT_EQ(ReadFile(dir.File("wire.log")), "SDK S:" + kVersionRequest + "\nSDK R:\n");
}

TEST_F(SocketTransportTest, NobodyListeningFailsTheExchange) {
  // The name is made but never bound, so the connection is refused at once.
  UsePipe(PipeNameOf(PrivateEndpoint("nobody")));
  std::string reply;
  EXPECT_FALSE(DefaultTransport().Transact(kVersionRequest, reply));
  TempDir dir;
  db_->SetLogFile(dir.File("wire.log"));
  EXPECT_FALSE(db_->GetVersion(client_, service_, guid_));
  EXPECT_EQ(ReadFile(dir.File("wire.log")),
            "SDK S:" + kVersionRequest + "\nSDK R:Communicate failed!!!\n");
}

TEST_F(SocketTransportTest, AServerOfAnotherUserGetsNotOneByte) {
  // Only root can give up its user id for another, which the child below has to do.
  if (::geteuid() != 0) DVK_CANNOT_RUN_HERE("needs root to serve as another user");
  const std::string name = PrivateEndpoint("stranger");
  sockaddr_un address;
  socklen_t length;
  // Built before the fork, because the child may not call library code that could allocate or take
  // a lock.
  ASSERT_TRUE(sdswire::AbstractSocketAddress(name, &address, &length));
  // The ready pipe holds the client back until the child listens, and the report pipe brings back
  // the number of bytes the child received.
  int ready[2], report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls from here on: the test process has threads.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) {
      ::_exit(3);
    }
    (void)!::write(ready[1], "r", 1);
    const int connection = ::accept(fd, nullptr, nullptr);
    // Counts what arrives until the client closes, or until it has sent something and waits.
    char buffer[256];
    long total = 0;
    // Ends when the client closes, when a read fails, or after 2 s without data, so the child
    // reports even if the client keeps the connection open.
    for (pollfd wait{connection, POLLIN, 0}; ::poll(&wait, 1, 2000) > 0;) {
      const ssize_t count = ::read(connection, buffer, sizeof(buffer));
      if (count <= 0) break;
      total += count;
    }
    (void)!::write(report[1], &total, sizeof(total));
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(report[1]);
  char byte = 0;
  // The parent has closed its own write end, so a child that exits early gives 0 here and not a
  // hang.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  UsePipe(PipeNameOf(name));
  TempDir dir;
  db_->SetLogFile(dir.File("wire.log"));
  EXPECT_FALSE(db_->GetVersion(client_, service_, guid_));
  // The request is logged although it is never sent, so the log cannot prove the refusal; the
  // child's count does.
  EXPECT_EQ(ReadFile(dir.File("wire.log")),
            "SDK S:" + kVersionRequest + "\nSDK R:Communicate failed!!!\n");

  // Starts at -1 so that a missing report cannot pass for a count of 0.
  long received = -1;
  EXPECT_EQ(::read(report[0], &received, sizeof(received)), static_cast<ssize_t>(sizeof(received)));
  EXPECT_EQ(received, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit code 2 means that the child could not change user, 3 that it could not bind or listen.
  // Either would make the count meaningless.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(report[0]);
}

}  // namespace
}  // namespace dvk_test
