// The pipe client's logic over real named pipes (Wine's or Windows'), served by threads of
// this process. Only the service manager and the service's registered command line are
// scripted: the command line names the program that must be serving the pipe.
#include <gtest/gtest.h>
#include "platform/win32/windows_api.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "link/pipe_client.h"
#include "platform/platform.h"
#include "test_pipe_server.h"

namespace DRVL_SDS {
namespace link {
namespace {

using dvk_test::PipeType;
using dvk_test::TestPipeServer;
using platform::ErrorCode;
using platform::kErrorSuccess;

// The real platform, with a service manager that reports the service running and a
// registry in which the service's command line names program.
class RegisteredAs : public platform::PlatformWrapper {
 public:
  explicit RegisteredAs(std::wstring program)
      : PlatformWrapper(platform::DefaultPlatform()), program_(std::move(program)) {}

  ErrorCode OpenServiceManager(std::uint32_t, platform::ServiceHandle* manager) override {
    manager->value = 1;
    return kErrorSuccess;
  }
  ErrorCode OpenService(platform::ServiceHandle, const std::string&, std::uint32_t,
                        platform::ServiceHandle* service) override {
    service->value = 2;
    return kErrorSuccess;
  }
  ErrorCode QueryServiceStatus(platform::ServiceHandle, platform::ServiceStatus* status) override {
    status->current_state = platform::kServiceRunning;
    return kErrorSuccess;
  }
  ErrorCode StartService(platform::ServiceHandle) override {
    return platform::kErrorServiceAlreadyRunning;
  }
  void CloseServiceHandle(platform::ServiceHandle) override {}
  ErrorCode ReadMachineString(const DvWString& key, std::uint32_t access,
                              const DvWString& value_name, std::size_t capacity,
                              DvWString* value) override {
    if (key != L"SYSTEM\\CurrentControlSet\\Services\\DvKelvaneSvc" || value_name != L"ImagePath") {
      return target().ReadMachineString(key, access, value_name, capacity, value);
    }
    *value = L"\"" + program_ + L"\" service";
    return kErrorSuccess;
  }

 private:
  std::wstring program_;
};

// This program's file: the server of every pipe that these tests serve.
std::wstring OwnProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// A JSON reply of about size bytes: {"_DATA":"aaaa...","_ERROR":"SUCCESS"}.
std::string ReplyOfSize(std::size_t size) {
  return "{\"_DATA\":\"" + std::string(size, 'a') + "\",\"_ERROR\":\"SUCCESS\"}";
}

// Serves one exchange on a fresh pipe: records the request, answers with the pieces given
// (each written, then flushed, so that each arrives in a read of its own).
class OneExchange {
 public:
  OneExchange(PipeType type, std::vector<std::string> pieces) : server_(type) {
    server_.Serve([this, pieces](HANDLE pipe) {
      request_ = TestPipeServer::ReadRequest(pipe);
      for (const std::string& piece : pieces) {
        TestPipeServer::WriteAll(pipe, piece);
        FlushFileBuffers(pipe);
      }
    });
  }
  const std::string& name() const { return server_.name(); }
  // The request the server read, once the exchange is over.
  const std::string& request() {
    server_.Join();
    return request_;
  }

 private:
  TestPipeServer server_;
  std::string request_;
};

TEST(PipeClientWin32Test, MessageReplyPastOneMebibyteArrivesWholeAndLeavesNothingBehind) {
  RegisteredAs platform(OwnProgram());
  const std::string request = R"({"_COMMAND":"VERSION"})";
  const std::string big = ReplyOfSize(3 * (kReceiveBufferSize / 2));
  const std::string small = R"({"_ERROR":"SUCCESS"})";
  // The short reply after the long one shows that no byte of an earlier read is kept.
  for (const std::string* expected : {&big, &small}) {
    OneExchange exchange(PipeType::kMessage, {*expected});
    std::string reply;
    ASSERT_TRUE(PipeTransact(platform, exchange.name(), request, reply));
    EXPECT_EQ(reply.size(), expected->size());
    EXPECT_TRUE(reply == *expected);
    EXPECT_EQ(exchange.request(), request);
  }
}

TEST(PipeClientWin32Test, BytePipeReplyInPiecesArrivesWhole) {
  RegisteredAs platform(OwnProgram());
  OneExchange exchange(PipeType::kByte, {R"({"_DATA":")", std::string(70000, 'b'), R"("})"});
  std::string reply;
  ASSERT_TRUE(PipeTransact(platform, exchange.name(), "{}", reply));
  EXPECT_TRUE(reply == R"({"_DATA":")" + std::string(70000, 'b') + R"("})");
  EXPECT_EQ(exchange.request(), "{}");
}

TEST(PipeClientWin32Test, ServerThatIsNotTheServiceGetsNoByte) {
  // The service is another program: a file beside this one.
  RegisteredAs platform(OwnProgram() + L".other.exe");
  OneExchange exchange(PipeType::kMessage, {R"({"_ERROR":"SUCCESS"})"});
  std::string reply;
  EXPECT_FALSE(PipeTransact(platform, exchange.name(), R"({"_COMMAND":"VERSION"})", reply));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(exchange.request(), "");
}

TEST(PipeClientWin32Test, ThreadsExchangingAtOnceAllGetTheirOwnReplies) {
  RegisteredAs platform(OwnProgram());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&platform, &failures, t]() {
      for (int round = 0; round < 5; ++round) {
        const std::string mine = "{\"thread\":" + std::to_string(t) + ",\"pad\":\"" +
                                 std::string(static_cast<std::size_t>(1000 * (t + 1)), 'p') + "\"}";
        OneExchange exchange(PipeType::kMessage, {mine});
        std::string reply;
        if (!PipeTransact(platform, exchange.name(), "{}", reply) || reply != mine) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace link
}  // namespace DRVL_SDS
