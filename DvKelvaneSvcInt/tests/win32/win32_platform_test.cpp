// The Win32 platform against the real thing (Wine's or Windows'): named pipes served by a
// thread of this process, the service control manager, the registry, the shell.
#include <gtest/gtest.h>
#include "platform/win32/windows_api.h"

#include <chrono>
#include <cwctype>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dvk_test/temp_dir.h"
#include "platform/platform.h"
#include "test_pipe_server.h"

namespace DRVL_SDS {
namespace platform {
namespace {

using dvk_test::PipeType;
using dvk_test::TestPipeServer;

constexpr std::uint32_t kMiB = 1024 * 1024;

// The letters repeat every 26 bytes, and 1 MiB is no multiple of 26: 1048576 leaves 22, so the
// second MiB begins with 'w' and not 'a'. A lost, doubled or swapped 1 MiB piece of a reply
// therefore shows up when the texts are compared.
std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

class Win32PipeTest : public ::testing::Test {
 protected:
  Platform& platform_ = DefaultPlatform();
};

// The reply is one message of 1.5 MiB read through a 1 MiB buffer. The first read fills the buffer
// and reports more data, and the second brings the remaining 524288 bytes and reports success.
TEST_F(Win32PipeTest, MessageModeDeliversReplyPastOneMebibyteInTwoReads) {
  TestPipeServer server(PipeType::kMessage);
  const std::string reply = Pattern(kMiB + kMiB / 2);
  // Filled by the server's handler before it sends the reply, so it is set by the time the client
  // has read the reply and compares it.
  std::string request_seen;
  server.Serve([&](HANDLE pipe) {
    request_seen = TestPipeServer::ReadRequest(pipe);
    TestPipeServer::WriteAll(pipe, reply);
  });

  PipeHandle pipe;
  ASSERT_EQ(platform_.OpenPipe(server.name(), &pipe), kErrorSuccess);
  // Must come before the reads: only in message read mode does a read that cuts a message report
  // kErrorMoreData. In byte read mode the first read would simply succeed with a part.
  EXPECT_EQ(platform_.SetPipeMessageReadMode(pipe), kErrorSuccess);
  PipePeer peer;
  ASSERT_EQ(platform_.QueryPipePeer(pipe, &peer), kErrorSuccess);
  // The server is a thread of this process, so the peer's process id is our own.
  EXPECT_EQ(peer.process_id, GetCurrentProcessId());
  // Windows names the pipe's owner, this process's token's; Wine cannot read it, which
  // leaves the program check to decide.
  if (peer.owner) {
    // rfind with position 0 tests for a prefix: it gives 0 if the text starts with "S-1-", as the
    // text form of a Windows SID does.
    EXPECT_EQ(peer.owner->rfind("S-1-", 0), 0u) << *peer.owner;
  }
  // A pipe peer is described here by process and owner; the numeric user id stays unset on this
  // platform.
  EXPECT_FALSE(peer.user_id.has_value());

  const std::string request = "{\"_COMMAND\":\"VERSION\"}";
  std::uint32_t written = 0;
  ASSERT_EQ(platform_.WritePipe(pipe, request.data(), static_cast<std::uint32_t>(request.size()),
                                &written),
            kErrorSuccess);
  EXPECT_EQ(written, request.size());

  std::vector<char> buffer(kMiB);
  std::uint32_t received = 0;
  ASSERT_EQ(platform_.ReadPipe(pipe, buffer.data(), kMiB, &received), kErrorMoreData);
  ASSERT_EQ(received, kMiB);
  // The second read reuses the buffer, so the first part has to be copied out before it.
  std::string got(buffer.data(), received);
  ASSERT_EQ(platform_.ReadPipe(pipe, buffer.data(), kMiB, &received), kErrorSuccess);
  got.append(buffer.data(), received);
  platform_.ClosePipe(pipe);

  EXPECT_EQ(got.size(), reply.size());
  // Compared inside EXPECT_TRUE, so a mismatch doesn't print two texts of 1.5 MiB.
  EXPECT_TRUE(got == reply);
  EXPECT_EQ(request_seen, request);
}

TEST_F(Win32PipeTest, BytePipeRefusesMessageModeAndStillReads) {
  TestPipeServer server(PipeType::kByte);
  server.Serve([](HANDLE pipe) {
    TestPipeServer::ReadRequest(pipe);
    TestPipeServer::WriteAll(pipe, "{\"_ERROR\":\"SUCCESS\"}");
  });

  PipeHandle pipe;
  ASSERT_EQ(platform_.OpenPipe(server.name(), &pipe), kErrorSuccess);
  // The refusal leaves the handle usable: the write and the read below go through the same pipe.
  EXPECT_EQ(platform_.SetPipeMessageReadMode(pipe), kErrorInvalidParameter);
  std::uint32_t written = 0;
  ASSERT_EQ(platform_.WritePipe(pipe, "{}", 2, &written), kErrorSuccess);
  char buffer[256];
  std::uint32_t received = 0;
  ASSERT_EQ(platform_.ReadPipe(pipe, buffer, sizeof buffer, &received), kErrorSuccess);
  // The buffer holds no terminating zero, so the text is built from the count received, 20 bytes
  // here.
  EXPECT_EQ(std::string(buffer, received), "{\"_ERROR\":\"SUCCESS\"}");
  platform_.ClosePipe(pipe);
}

TEST_F(Win32PipeTest, ServerLeavingWithoutAnswerIsBrokenPipe) {
  // Closing its handle (109) and disconnecting (233) both end the server's side.
  for (dvk_test::PipeEnding ending :
       {dvk_test::PipeEnding::kClose, dvk_test::PipeEnding::kDisconnect}) {
    SCOPED_TRACE(ending == dvk_test::PipeEnding::kClose ? "close" : "disconnect");
    TestPipeServer server(PipeType::kMessage);
    // The handler takes the request and sends nothing. The ending then decides how the server's
    // side goes away, and the client must see the same error code for both.
    server.Serve([](HANDLE pipe) { TestPipeServer::ReadRequest(pipe); }, ending);

    PipeHandle pipe;
    ASSERT_EQ(platform_.OpenPipe(server.name(), &pipe), kErrorSuccess);
    std::uint32_t written = 0;
    ASSERT_EQ(platform_.WritePipe(pipe, "{}", 2, &written), kErrorSuccess);
    char buffer[64];
    // Starts at a value no failed read would report, so the zero checked below proves that
    // ReadPipe wrote the count even though it failed.
    std::uint32_t received = 99;
    EXPECT_EQ(platform_.ReadPipe(pipe, buffer, sizeof buffer, &received), kErrorBrokenPipe);
    EXPECT_EQ(received, 0u);
    platform_.ClosePipe(pipe);
  }
}

TEST_F(Win32PipeTest, BusyPipeWaitsAndOpensOnceAnInstanceIsFree) {
  // A single instance, so one open client is enough to make the pipe busy. Serve isn't called: the
  // test drives the instance itself.
  TestPipeServer server(PipeType::kMessage, 1);
  PipeHandle first;
  ASSERT_EQ(platform_.OpenPipe(server.name(), &first), kErrorSuccess);

  PipeHandle second;
  EXPECT_EQ(platform_.OpenPipe(server.name(), &second), kErrorPipeBusy);
  // Nobody frees the instance during these 50 ms, so the wait runs out. A busy pipe gives a
  // timeout here, while a missing one gives kErrorFileNotFound in the test below.
  EXPECT_EQ(platform_.WaitPipe(server.name(), 50), kErrorSemTimeout);

  // The server lets the first client go and listens again.
  std::thread relisten([&]() {
    DisconnectNamedPipe(server.instance());
    // Without an OVERLAPPED structure this call waits for a client, which is why it runs on a
    // thread of its own: the second OpenPipe below is that client.
    ConnectNamedPipe(server.instance(), nullptr);
  });
  EXPECT_EQ(platform_.WaitPipe(server.name(), 5000), kErrorSuccess);
  EXPECT_EQ(platform_.OpenPipe(server.name(), &second), kErrorSuccess);
  // Joined only after the second open, since the thread may be waiting for exactly that client;
  // joining earlier could wait forever.
  relisten.join();
  platform_.ClosePipe(second);
  platform_.ClosePipe(first);
}

TEST_F(Win32PipeTest, MissingPipeIsFileNotFoundForOpenAndWait) {
  // The process id keeps the name apart from those of other runs on the same machine.
  const std::string name =
      "\\\\.\\pipe\\dvk-platform-test-nobody-" + std::to_string(GetCurrentProcessId());
  PipeHandle pipe;
  EXPECT_EQ(platform_.OpenPipe(name, &pipe), kErrorFileNotFound);
  // The wait must tell a pipe that doesn't exist from one that stays busy: the answer is not
  // kErrorSemTimeout, in spite of the 5000 ms allowed.
  EXPECT_EQ(platform_.WaitPipe(name, 5000), kErrorFileNotFound);
}

TEST(Win32ServiceManagerTest, QueriesARunningServiceAndRefusesItsSecondStart) {
  Platform& platform = DefaultPlatform();
  ServiceHandle manager;
  ASSERT_EQ(platform.OpenServiceManager(kScManagerConnect | kScManagerEnumerateService, &manager),
            kErrorSuccess);

  ServiceHandle missing;
  EXPECT_EQ(platform.OpenService(manager, "DvKelvaneNoSuchService", kServiceQueryStatus, &missing),
            kErrorServiceDoesNotExist);

  // The system's plug-and-play service runs from boot on.
  ServiceHandle service;
  // The start right is asked for so that StartService gets past the access check and is refused
  // because the service runs.
  ASSERT_EQ(
      platform.OpenService(manager, "PlugPlay", kServiceQueryStatus | kServiceStart, &service),
      kErrorSuccess);
  ServiceStatus status;
  ASSERT_EQ(platform.QueryServiceStatus(service, &status), kErrorSuccess);
  EXPECT_EQ(status.current_state, kServiceRunning);
  EXPECT_EQ(platform.StartService(service), kErrorServiceAlreadyRunning);
  platform.CloseServiceHandle(service);

  ServiceHandle query_only;
  // The same running service opened without the start right: the missing right is reported ahead
  // of the fact that it already runs.
  ASSERT_EQ(platform.OpenService(manager, "PlugPlay", kServiceQueryStatus, &query_only),
            kErrorSuccess);
  EXPECT_EQ(platform.StartService(query_only), kErrorAccessDenied);
  platform.CloseServiceHandle(query_only);
  platform.CloseServiceHandle(manager);
}

TEST(Win32PathTest, CommonDataFolderExists) {
  Platform& platform = DefaultPlatform();
  DvWString folder;
  ASSERT_EQ(platform.CommonDataFolder(&folder), kErrorSuccess);
  ASSERT_FALSE(folder.empty());
  // FileExists answers true for a folder too, not only for a plain file.
  EXPECT_TRUE(platform.FileExists(folder));
  EXPECT_FALSE(platform.FileExists(folder + L"\\dvk-no-such-file.lock"));
}

TEST(Win32PathTest, JoinPathInsertsOneSeparatorAndRespectsCapacity) {
  // The capacity counts the terminating zero, as the size of a Windows path buffer does, so a
  // joined path of n units needs a capacity of n + 1.
  struct Case {
    const wchar_t* folder;
    std::size_t capacity;
    const wchar_t* expected;  // null: the join does not fit
  };
  // "C:\" and n units, then "\DvKelvane.exe": 3 + n + 14 units.
  const DvWString just_fits = L"C:\\" + DvWString(242, L'd');  // 259 units and the zero
  const DvWString too_long = L"C:\\" + DvWString(243, L'd');   // 260 units and the zero
  // Kept in named variables because the cases hold bare pointers into these strings, which must
  // outlive the loop.
  const DvWString just_fits_joined = just_fits + L"\\DvKelvane.exe";
  const Case cases[] = {
      {L"C:\\Program Files\\Kelvane", kMaxPath, L"C:\\Program Files\\Kelvane\\DvKelvane.exe"},
      {L"C:\\Program Files\\Kelvane\\", kMaxPath, L"C:\\Program Files\\Kelvane\\DvKelvane.exe"},
      {L"C:\\K", 19, L"C:\\K\\DvKelvane.exe"},  // 18 units and the zero
      {L"C:\\K", 18, nullptr},
      {just_fits.c_str(), kMaxPath, just_fits_joined.c_str()},
      {too_long.c_str(), kMaxPath, nullptr},
  };
  Platform& platform = DefaultPlatform();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "folder of " << std::wcslen(c.folder) << " units, capacity " << c.capacity);
    DvWString joined;
    const bool fits = platform.JoinPath(c.folder, L"DvKelvane.exe", c.capacity, &joined);
    EXPECT_EQ(fits, c.expected != nullptr);
    // A null expectation can't be compared with a string, so the text is checked only when both
    // sides say that it fits.
    if (fits && c.expected != nullptr) {
      EXPECT_TRUE(joined == c.expected);
    }
  }
}

std::wstring OwnProgram() {
  wchar_t path[MAX_PATH] = {};
  // A null module handle stands for the program file the process was started from.
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

TEST(Win32PathTest, SamePathComparesFullLongPathsWithoutCase) {
  Platform& platform = DefaultPlatform();
  const std::wstring own = OwnProgram();
  const std::filesystem::path program(own);
  const std::wstring folder = program.parent_path().wstring();
  const std::wstring name = program.filename().wstring();
  std::wstring upper = own;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  wchar_t short_form[MAX_PATH] = {};
  // On a volume that keeps no short names this gives the long path again, and the case below then
  // merely repeats the first one.
  ASSERT_NE(GetShortPathNameW(own.c_str(), short_form, MAX_PATH), 0u);
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  // The current folder belongs to the whole process. It is moved beside the program so that the
  // bare file name resolves to it, and the loop uses EXPECT, not ASSERT, so that the restoring
  // call at the end is reached.
  SetCurrentDirectoryW(folder.c_str());
  // For a program C:\out\bin\t.exe the detour is C:\out\bin\.\..\bin\t.exe, which leads back to
  // the same file. An empty path equals no file.
  struct {
    const wchar_t* what;
    std::wstring other;
    bool same;
  } cases[] = {
      {L"itself", own, true},
      {L"in upper case", upper, true},
      {L"in its short form", short_form, true},
      {L"through a detour",
       folder + L"\\.\\..\\" + program.parent_path().filename().wstring() + L"\\" + name, true},
      {L"relative to the current folder", name, true},
      {L"another file beside it", folder + L"\\other.exe", false},
      {L"its folder", folder, false},
      {L"nothing", L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform.SamePath(own, c.other), c.same) << c.what;
    // The comparison must not depend on which side holds the odd spelling.
    EXPECT_EQ(platform.SamePath(c.other, own), c.same) << c.what;
  }
  SetCurrentDirectoryW(current);
}

TEST(Win32ProcessTest, ImagePathIsTheProgramFileOfTheProcess) {
  Platform& platform = DefaultPlatform();
  DvWString image;
  ASSERT_EQ(platform.ProcessImagePath(GetCurrentProcessId(), &image), kErrorSuccess);
  // Compared as paths and not as texts, since the two calls may spell the same file differently.
  EXPECT_TRUE(platform.SamePath(image, OwnProgram())) << std::filesystem::path(image).string();
  // On failure the out-parameter must keep what the caller had in it.
  DvWString none = L"untouched";
  EXPECT_NE(platform.ProcessImagePath(0xFFFFFFF0u, &none), kErrorSuccess);  // no such process
  EXPECT_TRUE(none == L"untouched");
}

TEST(Win32ProcessTest, EnvironmentValuesArePutIntoText) {
  Platform& platform = DefaultPlatform();
  wchar_t root[MAX_PATH] = {};
  ASSERT_NE(GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH), 0u);
  DvWString expanded;
  // With SystemRoot as C:\Windows the result is "C:\Windows\x.exe" run %DVK_NO_SUCH%: quotes stay,
  // and an unknown name keeps its percent signs.
  ASSERT_EQ(platform.ExpandEnvironmentText(L"\"%SystemRoot%\\x.exe\" run %DVK_NO_SUCH%", &expanded),
            kErrorSuccess);
  EXPECT_TRUE(expanded == L"\"" + std::wstring(root) + L"\\x.exe\" run %DVK_NO_SUCH%")
      << std::filesystem::path(expanded).string();
}

TEST(Win32PathTest, ExecutableFileNameEndsInExe) {
  EXPECT_TRUE(DefaultPlatform().ExecutableFileName(L"DvKelvane") == L"DvKelvane.exe");
}

// A key of this test's own under HKEY_LOCAL_MACHINE\SOFTWARE, in both registry views.
class Win32RegistryTest : public ::testing::Test {
 protected:
  // Only the name is chosen here; the key itself comes into being with the first Store. The random
  // number keeps runs at the same time out of each other's key.
  void SetUp() override {
    std::random_device random;
    key_ = L"SOFTWARE\\DvKelvaneTests\\Registry" + std::to_wstring(random());
  }
  void TearDown() override {
    // The results are ignored because a test may have written one view only, or none.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), KEY_WOW64_32KEY, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), KEY_WOW64_64KEY, 0);
  }
  // Stores value (count units, its zero included or not) as REG_SZ in one view.
  void Store(REGSAM view, const wchar_t* name, const wchar_t* value, std::size_t count) {
    HKEY key = nullptr;
    // Creates the key on the first call and opens it on later ones. A failed ASSERT ends Store
    // alone, not the test that called it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The registry takes the size in bytes and stores just what it is given, so a count that
    // leaves out the zero yields an unterminated value.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                             static_cast<DWORD>(count * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  ErrorCode Read(const wchar_t* name, std::size_t capacity, DvWString* value) {
    return DefaultPlatform().ReadMachineString(key_, kKeyRead | kKeyWow64_32Key, name, capacity,
                                               value);
  }

  DvWString key_;
};

TEST_F(Win32RegistryTest, ReadsTheThirtyTwoBitView) {
  // Each text is 8 units and its zero. The views hold different texts, so the answer shows which
  // one was read.
  Store(KEY_WOW64_64KEY, L"Location", L"C:\\Wrong", 9);
  Store(KEY_WOW64_32KEY, L"Location", L"C:\\Right", 9);
  DvWString value;
  ASSERT_EQ(Read(L"Location", kMaxPath, &value), kErrorSuccess);
  EXPECT_TRUE(value == L"C:\\Right");
}

TEST_F(Win32RegistryTest, MissingKeyOrValueIsFileNotFound) {
  DvWString value = L"untouched";
  // Nothing is stored yet, so the key itself is missing; after the Store below the key exists and
  // only the value is missing. Both give the same code.
  EXPECT_EQ(Read(L"Location", kMaxPath, &value), kErrorFileNotFound);
  Store(KEY_WOW64_32KEY, L"Other", L"x", 2);
  EXPECT_EQ(Read(L"Location", kMaxPath, &value), kErrorFileNotFound);
  EXPECT_TRUE(value == L"untouched");
}

TEST_F(Win32RegistryTest, ValueMustFitWithItsTerminatingZero) {
  // Against a capacity of 8: 7 units and the zero just fit, 8 units and the zero don't, and 8
  // units without a zero are refused as well, since the zero to be added would be the ninth.
  Store(KEY_WOW64_32KEY, L"Fits", L"1234567", 8);
  Store(KEY_WOW64_32KEY, L"TooLong", L"12345678", 9);
  Store(KEY_WOW64_32KEY, L"Unterminated", L"12345678", 8);  // fills 8 units, no zero
  DvWString value;
  EXPECT_EQ(Read(L"Fits", 8, &value), kErrorSuccess);
  EXPECT_TRUE(value == L"1234567");
  EXPECT_EQ(Read(L"TooLong", 8, &value), kErrorMoreData);
  EXPECT_EQ(Read(L"Unterminated", 8, &value), kErrorMoreData);
}

// Where the launch recorder lies: beside this test program.
DvWString RecorderPath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path().wstring() + L"\\DvKelvaneLaunchRecorder.exe";
}

// Waits (a real process is starting) for the recorder's file, and returns its two lines.
std::vector<std::wstring> AwaitRecord(const std::filesystem::path& folder) {
  const std::filesystem::path record = folder / "launch-record.txt";
  // At most 200 waits of 50 ms, about 10 seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string bytes = dvk_test::ReadFile(record.string());
  // The file holds raw UTF-16, two bytes to a wchar_t on Windows, hence half the byte count.
  std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  // Only text closed by a line feed counts as a line: "a\nb\n" gives two lines, "a\nb" just one.
  for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(Win32ShellTest, LaunchPassesParametersAndWorkingFolder) {
  dvk_test::TempDir folder;
  LaunchRequest request;
  request.mask = kSeeMaskFlagNoUi;
  request.file = RecorderPath();
  request.parameters = DvWString(L"--open \"two words\" \u00e9");
  request.directory = folder.path().wstring();
  request.show = kSwShowDefault;
  ASSERT_EQ(DefaultPlatform().ShellLaunch(request), kErrorSuccess);

  const std::vector<std::wstring> lines = AwaitRecord(folder.path());
  ASSERT_EQ(lines.size(), 2u);
  const std::wstring suffix = L" --open \"two words\" \u00e9";
  // Guards the subtraction below, which would wrap around for a line shorter than the suffix.
  ASSERT_GE(lines[0].size(), suffix.size());
  EXPECT_TRUE(lines[0].compare(lines[0].size() - suffix.size(), suffix.size(), suffix) == 0);
  // Asks whether both name the same folder on disk, so a different spelling of the temporary path
  // doesn't matter.
  EXPECT_TRUE(std::filesystem::equivalent(lines[1], folder.path()));
}

TEST(Win32ShellTest, MissingProgramFailsWithoutDialog) {
  dvk_test::TempDir folder;
  LaunchRequest request;
  // Keeps the shell from showing its error box, which would hold up an unattended run until
  // somebody closed it.
  request.mask = kSeeMaskFlagNoUi;
  request.file = folder.path().wstring() + L"\\DvKelvane.exe";
  request.directory = folder.path().wstring();
  request.show = kSwShowDefault;
  EXPECT_EQ(DefaultPlatform().ShellLaunch(request), kErrorFileNotFound);
}

}  // namespace
}  // namespace platform
}  // namespace DRVL_SDS
