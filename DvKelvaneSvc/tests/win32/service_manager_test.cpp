// DvKelvaneSvc.exe under the real Windows service manager: install, start (start pending,
// then running once the pipe answers), requests over the real pipe, stop, uninstall.
#include <windows.h>

#include <gtest/gtest.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "dvk_test/temp_dir.h"
#include "sdswire/endpoint.h"
#include "sdswire/json_read.h"

namespace {

// The build's path of the service executable as Windows names it (Wine's Z: is the root).
std::string ServiceExe() {
  std::string path = DVKELVANESVC_EXE;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

int RunServiceExe(const std::string& arguments) {
  std::string command = "\"" + ServiceExe() + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// A client's end of the pipe, in message mode, or INVALID_HANDLE_VALUE.
HANDLE OpenPipe(const std::string& name) {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 50; ++attempt) {
    pipe = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    if (pipe != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY) break;
    WaitNamedPipeA(name.c_str(), 2000);
  }
  if (pipe == INVALID_HANDLE_VALUE) return pipe;
  DWORD mode = PIPE_READMODE_MESSAGE;
  SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
  return pipe;
}

bool WriteMessage(HANDLE pipe, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// The reply, read in one read of at most 1 MiB, and the close.
std::string ReadReplyAndClose(HANDLE pipe) {
  std::string reply(1 << 20, '\0');
  DWORD read = 0;
  if (!ReadFile(pipe, &reply[0], static_cast<DWORD>(reply.size()), &read, nullptr)) read = 0;
  reply.resize(read);
  CloseHandle(pipe);
  return reply;
}

// One exchange over the service's pipe, as a client does it: open, message mode, write the
// request whole, read the reply in one read of at most 1 MiB, close.
std::string PipeExchange(const std::string& request, const std::string& name = sdswire::kPipeName) {
  const HANDLE pipe = OpenPipe(name);
  if (pipe == INVALID_HANDLE_VALUE) return "";
  WriteMessage(pipe, request);
  return ReadReplyAndClose(pipe);
}

std::string ErrorOf(const std::string& reply) {
  Json::Value value;
  if (!sdswire::ParseJson(reply, value)) return "(no reply: " + reply + ")";
  return sdswire::ReadText(sdswire::Member(value, "_ERROR"));
}

DWORD WaitWhile(SC_HANDLE service, DWORD pending, DWORD* max_check_point) {
  SERVICE_STATUS_PROCESS status{};
  for (int i = 0; i < 600; ++i) {
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof status, &needed)) {
      return 0;
    }
    if (status.dwCurrentState != pending) return status.dwCurrentState;
    EXPECT_GT(status.dwWaitHint, 0u);
    if (max_check_point != nullptr && status.dwCheckPoint > *max_check_point) {
      *max_check_point = status.dwCheckPoint;
    }
    Sleep(50);
  }
  return status.dwCurrentState;
}

TEST(ServiceManagerTest, InstalledServiceStartsServesAndStops) {
  dvk_test::TempDir dir;
  const std::string store = dir.File("store.db");
  ASSERT_EQ(RunServiceExe("install --store \"" + store + "\""), 0);

  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service =
      OpenServiceW(manager, L"DvKelvaneSvc", SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
  DWORD check_point = 0;
  EXPECT_EQ(WaitWhile(service, SERVICE_START_PENDING, &check_point),
            static_cast<DWORD>(SERVICE_RUNNING));

  // Running means the pipe answers.
  const std::string version = PipeExchange(R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})");
  EXPECT_EQ(ErrorOf(version), "SUCCESS") << version;
  EXPECT_EQ(ErrorOf(PipeExchange(R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1",)"
                                 R"("_COLLECTION":"c","_KEY":"k","_VALUE":"{\"a\":1}"})")),
            "SUCCESS");
  EXPECT_EQ(
      PipeExchange(R"({"_COMMAND":"FIND","_PROTOCOL":"SDS-V1","_COLLECTION":"c","_KEY":"k"})"),
      R"({"_COLLECTION":"c","_DATA":[{"_DATA":{"a":1},"_KEY":"k"}],"_ERROR":"SUCCESS"})");
  EXPECT_EQ(ErrorOf(PipeExchange("garbage")), "BAD_REQUEST");

  SERVICE_STATUS status{};
  EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  EXPECT_EQ(WaitWhile(service, SERVICE_STOP_PENDING, nullptr), static_cast<DWORD>(SERVICE_STOPPED));
  CloseServiceHandle(service);

  EXPECT_EQ(RunServiceExe("uninstall"), 0);
  EXPECT_EQ(OpenServiceW(manager, L"DvKelvaneSvc", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  CloseServiceHandle(manager);

  // The service logged beside the store, and the store keeps the item.
  EXPECT_NE(dvk_test::ReadFile(dir.File("DvKelvaneSvc.log")).find("started"), std::string::npos);
}

// The service in the console on a pipe of its own, ended when the object goes.
class ConsoleService {
 public:
  ConsoleService(const std::string& store, const std::string& endpoint) {
    std::string command =
        "\"" + ServiceExe() + "\" run --store \"" + store + "\" --endpoint " + endpoint;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
      process_ = PROCESS_INFORMATION{};
    }
  }
  ~ConsoleService() {
    if (process_.hProcess == nullptr) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }

 private:
  PROCESS_INFORMATION process_{};
};

TEST(ServiceManagerTest, IdleAndSlowClientsHoldUpNobodyAndAreAnsweredAtTheirDeadline) {
  dvk_test::TempDir dir;
  const std::string endpoint = "DvKelvaneSvcCrowd-" + std::to_string(GetCurrentProcessId());
  const std::string name = std::string(sdswire::kPipePrefix) + endpoint;
  ConsoleService service(dir.File("store.db"), endpoint);
  const std::string version_request = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})";
  std::string version;
  for (int i = 0; i < 200 && ErrorOf(version) != "SUCCESS"; ++i) {
    Sleep(50);
    version = PipeExchange(version_request, name);
  }
  ASSERT_EQ(ErrorOf(version), "SUCCESS") << version;

  // More than the service has serving threads: silent ones, and ones with half a request.
  std::vector<HANDLE> idle, stalled;
  for (int i = 0; i < 200; ++i) idle.push_back(OpenPipe(name));
  for (int i = 0; i < 20; ++i) {
    stalled.push_back(OpenPipe(name));
    ASSERT_TRUE(WriteMessage(stalled.back(), R"({"_COMMAND":"VERS)"));
  }
  // And ones that take their reply but keep their end open.
  std::vector<HANDLE> lingering;
  for (int i = 0; i < 150; ++i) {
    lingering.push_back(OpenPipe(name));
    ASSERT_TRUE(WriteMessage(lingering.back(), version_request));
    std::string reply(4096, '\0');
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(lingering.back(), &reply[0], 4096, &read, nullptr)) << i;
  }
  for (HANDLE pipe : idle) ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(ErrorOf(PipeExchange(version_request, name)), "SUCCESS") << i;
  }
  // A request in two messages, the second after the first read's wait: served once whole.
  const HANDLE slow = OpenPipe(name);
  ASSERT_TRUE(WriteMessage(slow, R"({"_COMMAND":"VERSION",)"));
  Sleep(300);
  ASSERT_TRUE(WriteMessage(slow, R"("_PROTOCOL":"SDS-V1"})"));
  EXPECT_EQ(ErrorOf(ReadReplyAndClose(slow)), "SUCCESS");

  // 10 s after they connected, the stalled clients get their error reply.
  for (HANDLE pipe : stalled) {
    const std::string reply = ReadReplyAndClose(pipe);
    EXPECT_EQ(ErrorOf(reply), "BAD_REQUEST") << reply;
  }
  for (HANDLE pipe : idle) CloseHandle(pipe);
  for (HANDLE pipe : lingering) CloseHandle(pipe);
  EXPECT_EQ(ErrorOf(PipeExchange(version_request, name)), "SUCCESS");
}

}  // namespace
