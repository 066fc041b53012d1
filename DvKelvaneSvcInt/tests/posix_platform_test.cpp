// The Linux platform's own contracts, against the real kernel.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/launcher.h"

#include "dvk_test/temp_dir.h"
#include "platform/platform.h"
#include "platform/posix/abstract_socket.h"
#include "platform/posix/detached_launch.h"
#include "platform/posix/user_account.h"
#include "platform/text_conversion.h"
#include "socket_server.h"
#include "textcodec/utf16.h"

namespace dvk_test {
namespace {

namespace dvp = DRVL_SDS::platform;
using DRVL_SDS::DvWString;

// Lets the tests write wide texts as u"" literals.
DvWString W(const char16_t* text) { return DvWString(text); }

// The pipe prefix is dropped and a zero byte put before the name, which marks an abstract address
// on Linux. Such a name may hold zero bytes, so the length must end at the last character:
// counting the unused rest of sun_path would give a different address.
TEST(PosixPlatform, PipeNamesBecomeExactAbstractAddresses) {
  sockaddr_un address;
  socklen_t length = 0;
  ASSERT_TRUE(dvp::posix::AbstractSocketAddress("\\\\.\\pipe\\KelvaneServiceRequestManager",
                                                &address, &length));
  EXPECT_EQ(address.sun_family, AF_UNIX);
  EXPECT_EQ(address.sun_path[0], '\0');
  EXPECT_EQ(std::string(address.sun_path + 1, 28), "KelvaneServiceRequestManager");
  EXPECT_EQ(length, offsetof(sockaddr_un, sun_path) + 1 + 28);

  // One byte of sun_path goes to the leading zero, so a name may fill the rest and no more.
  // Refused are a name without the prefix, a prefix without a name, and the longest name plus one
  // character.
  const std::string longest = "\\\\.\\pipe\\" + std::string(sizeof(address.sun_path) - 1, 'n');
  EXPECT_TRUE(dvp::posix::AbstractSocketAddress(longest, &address, &length));
  for (const std::string& bad :
       {std::string("KelvaneServiceRequestManager"), std::string("\\\\.\\pipe\\"), longest + "n"}) {
    EXPECT_FALSE(dvp::posix::AbstractSocketAddress(bad, &address, &length)) << bad;
  }
}

// Without a listener the wait fails with the same code as the open instead of reporting a timeout,
// so a caller can tell an absent service from a busy one.
TEST(PosixPlatform, NobodyListeningIsFileNotFound) {
  dvp::Platform& platform = dvp::DefaultPlatform();
  const std::string pipe = PipeNameOf(PrivateEndpoint("absent"));
  dvp::PipeHandle handle;
  EXPECT_EQ(platform.OpenPipe(pipe, &handle), dvp::kErrorFileNotFound);
  EXPECT_EQ(platform.WaitPipe(pipe, 100), dvp::kErrorFileNotFound);
  EXPECT_EQ(platform.OpenPipe("no prefix", &handle), dvp::kErrorInvalidName);
}

// A wait that succeeds has already connected, and the next open of the same pipe must return that
// connection. If the open made a new one, the waited-for connection would sit in the server's
// queue with nobody using it.
TEST(PosixPlatform, AFullBacklogIsBusyAndTheWaitHandsOverItsConnection) {
  dvp::Platform& platform = dvp::DefaultPlatform();
  const std::string name = PrivateEndpoint("backlog");
  const int listener = ListenAbstract(name, 0);  // room for one connection in the queue
  const std::string pipe = PipeNameOf(name);
  dvp::PipeHandle first, second;
  ASSERT_EQ(platform.OpenPipe(pipe, &first), dvp::kErrorSuccess);
  // The first connection has not been accepted and fills the queue, so the second open is told to
  // wait, and a wait of 30 ms runs out.
  EXPECT_EQ(platform.OpenPipe(pipe, &second), dvp::kErrorPipeBusy);
  EXPECT_EQ(platform.WaitPipe(pipe, 30), dvp::kErrorSemTimeout);

  const int accepted_first = ::accept(listener, nullptr, nullptr);  // frees the queue
  ASSERT_GE(accepted_first, 0);
  ASSERT_EQ(platform.WaitPipe(pipe, 1000), dvp::kErrorSuccess);
  ASSERT_EQ(platform.OpenPipe(pipe, &second), dvp::kErrorSuccess);
  std::uint32_t written = 0;
  ASSERT_EQ(platform.WritePipe(second, "x", 1, &written), dvp::kErrorSuccess);
  EXPECT_EQ(written, 1u);
  // The connection that the wait made is the one the open returned: the server sees it,
  // and no other behind it.
  const int accepted_second = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted_second, 0);
  char byte = 0;
  // Both polls keep a failure from hanging the test: this one gives the byte a second to arrive,
  // the one on the listener only looks.
  pollfd wait{accepted_second, POLLIN, 0};
  ASSERT_EQ(::poll(&wait, 1, 1000), 1);
  EXPECT_EQ(::recv(accepted_second, &byte, 1, 0), 1);
  EXPECT_EQ(byte, 'x');
  pollfd queue{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&queue, 1, 0), 0);

  // The server's end closes: reads say so, and writes fail without a signal.
  ::close(accepted_second);
  char buffer[8];
  // Starts at a value no read here can return, so the zero expected below proves that a failed
  // read sets the count.
  std::uint32_t received = 99;
  EXPECT_EQ(platform.ReadPipe(second, buffer, sizeof(buffer), &received), dvp::kErrorBrokenPipe);
  EXPECT_EQ(received, 0u);
  EXPECT_NE(platform.WritePipe(second, "y", 1, &written), dvp::kErrorSuccess);
  platform.ClosePipe(first);
  platform.ClosePipe(second);
  ::close(accepted_first);
  ::close(listener);
}

// On a Unix socket a send or a close is queued at the other end before the call returns.
TEST(PosixPlatform, AReadIfReadyTakesOnlyWhatIsThereAlready) {
  dvp::Platform& platform = dvp::DefaultPlatform();
  const std::string name = PrivateEndpoint("ready");
  const int listener = ListenAbstract(name, 1);
  dvp::PipeHandle pipe;
  ASSERT_EQ(platform.OpenPipe(PipeNameOf(name), &pipe), dvp::kErrorSuccess);
  const int server = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  char buffer[8] = {};
  std::uint32_t received = 99;
  // The connection is open but nothing was sent: the answer is no data, at once, where a plain
  // read would wait.
  EXPECT_EQ(platform.ReadPipeIfReady(pipe, buffer, sizeof(buffer), &received), dvp::kErrorNoData);
  EXPECT_EQ(received, 0u);

  SendAll(server, "abc");
  ASSERT_EQ(platform.ReadPipeIfReady(pipe, buffer, sizeof(buffer), &received), dvp::kErrorSuccess);
  EXPECT_EQ(std::string(buffer, received), "abc");
  // The three bytes were taken by the read before, so the pipe is back to having no data; only the
  // close turns that into a broken pipe.
  EXPECT_EQ(platform.ReadPipeIfReady(pipe, buffer, sizeof(buffer), &received), dvp::kErrorNoData);

  ::close(server);
  EXPECT_EQ(platform.ReadPipeIfReady(pipe, buffer, sizeof(buffer), &received),
            dvp::kErrorBrokenPipe);
  EXPECT_EQ(received, 0u);
  platform.ClosePipe(pipe);
  ::close(listener);
}

// The server runs as the test's own user, so its id must equal the caller's. No process id is
// reported here, which leaves the user id to identify the peer.
TEST(PosixPlatform, ThePeerIsReportedByUserId) {
  dvp::Platform& platform = dvp::DefaultPlatform();
  SocketServer server("peer", [](int fd) { ReadRequest(fd); });
  dvp::PipeHandle pipe;
  ASSERT_EQ(platform.OpenPipe(server.pipe_name(), &pipe), dvp::kErrorSuccess);
  dvp::PipePeer peer;
  ASSERT_EQ(platform.QueryPipePeer(pipe, &peer), dvp::kErrorSuccess);
  EXPECT_EQ(peer.user_id, ::geteuid());
  EXPECT_EQ(peer.process_id, std::nullopt);
  EXPECT_EQ(platform.CallerUserId(), ::geteuid());
  platform.ClosePipe(pipe);
}

// An unknown name must give no value and not 0, because 0 is root's id.
TEST(PosixPlatform, AccountsAreLookedUpByName) {
  EXPECT_EQ(dvp::posix::UserIdOf("root"), 0u);
  EXPECT_EQ(dvp::posix::UserIdOf("no-such-account-dvk"), std::nullopt);
  EXPECT_EQ(dvp::posix::UserIdOf(""), std::nullopt);
}

// The database is a file of the test's own; the lookup answers what the test says and
// counts how often it was asked.
TEST(PosixPlatform, AFoundUserIdIsLookedUpAgainOnlyOnceItsDatabaseChanged) {
  TempDir dir;
  const std::string database = dir.File("passwd");
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next lookup examines it.
  const auto write = [&](const std::string& text) { std::ofstream(database) << text; };
  write("a:x:5:5::/:/bin/sh\n");
  int lookups = 0;
  std::optional<std::uint32_t> answer;
  // The lookup captures by reference, so changing answer below changes what the next real lookup
  // finds, while lookups shows whether one took place.
  dvp::posix::RememberedUserId account(
      [&] {
        ++lookups;
        return answer;
      },
      database);

  // Not found yet: asked on every call, so that an account made later is seen.
  EXPECT_EQ(account.Get(), std::nullopt);
  EXPECT_EQ(account.Get(), std::nullopt);
  EXPECT_EQ(lookups, 2);

  answer = 998;
  write("a:x:5:5::/:/bin/sh\nsvc:x:998:998::/:/bin/false\n");
  // The first call makes the third lookup and the second is served from memory, since the file has
  // not changed in between.
  EXPECT_EQ(account.Get(), 998u);
  EXPECT_EQ(account.Get(), 998u);
  EXPECT_EQ(lookups, 3);

  answer = 997;  // the account made anew: the file is another size
  // Ids 998 and 997 are equally long, so the extra newline is what changes the size.
  write("a:x:5:5::/:/bin/sh\nsvc:x:997:997::/:/bin/false\n\n");
  EXPECT_EQ(account.Get(), 997u);
  EXPECT_EQ(lookups, 4);
  answer = 996;  // replaced by another file of the same size
  const std::string replacement = dir.File("passwd.new");
  // This text has as many bytes as the one it replaces, so a check of the size alone would go on
  // answering 997.
  std::ofstream(replacement) << "a:x:5:5::/:/bin/sh\nsvc:x:996:996::/:/bin/false\n\n";
  std::filesystem::rename(replacement, database);
  EXPECT_EQ(account.Get(), 996u);
  EXPECT_EQ(lookups, 5);

  // Two calls make two lookups, from 5 to 7: without a file to compare, a remembered id is not
  // relied on.
  std::filesystem::remove(database);  // cannot be examined: asked every time
  EXPECT_EQ(account.Get(), 996u);
  EXPECT_EQ(account.Get(), 996u);
  EXPECT_EQ(lookups, 7);
}

TEST(PosixPlatform, ThereIsNoServiceManager) {
  dvp::ServiceHandle manager;
  EXPECT_NE(dvp::DefaultPlatform().OpenServiceManager(dvp::kScManagerConnect, &manager),
            dvp::kErrorSuccess);
}

TEST(PosixPlatform, JoinPathPutsOneSeparatorAndKeepsToTheCapacity) {
  dvp::Platform& platform = dvp::DefaultPlatform();
  DvWString joined;
  // A folder that already ends in a separator must not get a second one.
  for (const char16_t* folder : {u"/opt/dvk", u"/opt/dvk/"}) {
    ASSERT_TRUE(platform.JoinPath(W(folder), W(u"DvKelvane"), dvp::kMaxPath, &joined));
    EXPECT_EQ(joined, W(u"/opt/dvk/DvKelvane"));
  }
  // An empty folder gets no separator, which would turn a relative name into one under the root.
  ASSERT_TRUE(platform.JoinPath(W(u""), W(u"f"), dvp::kMaxPath, &joined));
  EXPECT_EQ(joined, W(u"f"));
  // 250 + 1 + 8 = 259 leaves room for the terminating zero within 260; one more character does
  // not.
  const DvWString folder(250, u'a');
  EXPECT_TRUE(platform.JoinPath(folder, DvWString(8, u'b'), dvp::kMaxPath, &joined));  // 259
  EXPECT_FALSE(platform.JoinPath(folder, DvWString(9, u'b'), dvp::kMaxPath, &joined));
  // Program names get no suffix on this platform.
  EXPECT_EQ(platform.ExecutableFileName(W(u"DvKelvane")), W(u"DvKelvane"));
}

TEST(PosixPlatform, ParametersSplitOnWhiteSpaceAndQuotesWithoutAShell) {
  using Args = std::vector<std::string>;
  // Quotes group characters without ending an argument, so a"b c"d is the single argument ab cd,
  // and a pair of quotes with nothing between them is one empty argument. Variables, wildcards and
  // semicolons stay as they are.
  const std::pair<const char*, Args> cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"--tray", {"--tray"}},
      {" a  b\tc ", {"a", "b", "c"}},
      {"--name \"two words\" x", {"--name", "two words", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"$HOME *.txt ;rm|x", {"$HOME", "*.txt", ";rm|x"}},
  };
  for (const auto& [text, args] : cases) {
    EXPECT_EQ(dvp::posix::SplitParameters(text), args) << text;
  }
}

// The real platform, with the manager's folder recorded where a test chose.
class RecordedFolder : public dvp::PlatformWrapper {
 public:
  explicit RecordedFolder(const std::string& folder)
      : PlatformWrapper(dvp::DefaultPlatform()), folder_(dvp::Utf8ToUtf16(folder)) {}
  // Answers the same folder whatever key, value name or capacity is asked for, so the launcher
  // needs no registry here.
  dvp::ErrorCode ReadMachineString(const DvWString&, std::uint32_t, const DvWString&, std::size_t,
                                   DvWString* value) override {
    *value = folder_;
    return dvp::kErrorSuccess;
  }

 private:
  DvWString folder_;
};

TEST(PosixPlatform, TheManagerStartsDetachedInItsFolderWithItsArguments) {
  TempDir dir;
  const std::string program = dir.File("DvKelvane");
  {
    // The inner scope closes the script before it is started; Linux refuses to execute a file that
    // is still open for writing. The script writes to a temporary name and renames it, so the file
    // the test waits for is complete once it exists. Both names are relative, so they land in this
    // folder only if the program was started in it.
    std::ofstream script(program);
    script << "#!/bin/sh\n"
              "{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > launched.tmp\n"
              "mv launched.tmp launched\n";
  }
  ::chmod(program.c_str(), 0755);
  // The trailing slash checks the join as well, while pwd must still print the folder without it.
  RecordedFolder platform(dir.path().string() + "/");

  ASSERT_TRUE(DRVL_SDS::link::LaunchManager(platform, u"--open \"two words\" $HOME"));
  const std::string output = dir.File("launched");
  // The launch does not wait for the program, so the test looks for its output for up to 500 times
  // 10 ms, about five seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(output); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a real process
  }
  EXPECT_EQ(ReadFile(output), dir.path().string() + "\n[--open]\n[two words]\n[$HOME]\n");
}

TEST(PosixPlatform, TextsConvertBetweenUtf16AndUtf8) {
  // The last pair lies outside the basic plane: two UTF-16 units on one side, four bytes on the
  // other.
  const std::pair<DvWString, std::string> round_trips[] = {
      {W(u"plain"), "plain"},
      {W(u"caf\u00e9 \u4e2d"), "caf\xC3\xA9 \xE4\xB8\xAD"},
      {W(u"\U0001F600"), "\xF0\x9F\x98\x80"},
  };
  for (const auto& [wide, utf8] : round_trips) {
    EXPECT_EQ(textcodec::Utf16ToUtf8(wide), utf8);
    EXPECT_EQ(dvp::Utf8ToUtf16(utf8), wide);
  }
  // Half of a surrogate pair becomes the replacement character U+FFFD, and the text after it is
  // kept.
  EXPECT_EQ(textcodec::Utf16ToUtf8(DvWString(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
  // An invalid byte and a sequence cut off at the end each become one U+FFFD. The literal is split
  // because b is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(dvp::Utf8ToUtf16("a\xFF"
                             "b\xC3"),
            W(u"a\uFFFDb\uFFFD"));
  // Conversion to UTF-16 stops at the first zero byte, even though the string's length says that a
  // character follows.
  EXPECT_EQ(dvp::Utf8ToUtf16(std::string("ab\0c", 4)), W(u"ab"));
}

}  // namespace
}  // namespace dvk_test
