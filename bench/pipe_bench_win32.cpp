// The exchange over a real named pipe under Windows (or Wine), one connection per request:
// GetVersion through the library beside a bare CreateFile-write-read-close loop, against the
// same in-process peer (16 instances, each answering at once). The library's figure with
// the service manager's status query (the real calls, on a service that runs) and without
// it, and the status query alone. Compare the rates of one run.
//
// The peer check wants the pipe's server to run the service's registered program; the
// platform below registers this program as the service's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "DvKelvaneSvcInt.h"
#include "link/pipe_client.h"
#include "link/service_program.h"
#include "link/transport.h"
#include "platform/platform.h"
#include "platform/win32/windows_api.h"
#include "sdswire/json_frame.h"

namespace {

namespace dvp = DRVL_SDS::platform;

const std::string kRequest = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})";
const std::string kReply = R"({"_DATA":"1.0.0","_ERROR":"SUCCESS","_SDSGUID":"{guid}"})";
// A service that runs in every Windows and Wine: its status query costs what the
// storage service's does.
const char kQueriedService[] = "PlugPlay";

class InstantPeer {
 public:
  InstantPeer() : name_("\\\\.\\pipe\\dvk-bench-" + std::to_string(GetCurrentProcessId())) {
    for (int i = 0; i < 16; ++i) {
      HANDLE pipe = CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                     PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
      std::thread([pipe] { Serve(pipe); }).detach();
    }
  }
  const std::string& name() const { return name_; }

 private:
  static void Serve(HANDLE pipe) {
    char buffer[4096];
    for (;;) {
      if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) continue;
      sdswire::JsonFrameScanner scanner;
      while (scanner.status() == sdswire::JsonFrameScanner::Status::kIncomplete) {
        DWORD count = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) &&
            GetLastError() != ERROR_MORE_DATA) {
          break;
        }
        if (count == 0) break;
        scanner.Feed(std::string_view(buffer, count));
      }
      DWORD written = 0;
      WriteFile(pipe, kReply.data(), static_cast<DWORD>(kReply.size()), &written, nullptr);
      FlushFileBuffers(pipe);
      DisconnectNamedPipe(pipe);
    }
  }

  std::string name_;
};

InstantPeer& Peer() {
  static InstantPeer* peer = new InstantPeer();
  return *peer;
}

// The real platform, on which the service's registered command line names this program:
// the peer check reads a real service's command line from the registry (what reading the
// storage service's costs) and is handed this program's in its place.
class ThisProgramRegistered : public dvp::PlatformWrapper {
 public:
  ThisProgramRegistered() : PlatformWrapper(dvp::DefaultPlatform()) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    command_line_ = L"\"" + std::wstring(path) + L"\" service";
  }
  dvp::ErrorCode ReadMachineString(const DRVL_SDS::DvWString&, std::uint32_t access,
                                   const DRVL_SDS::DvWString& value_name, std::size_t capacity,
                                   DRVL_SDS::DvWString* value) override {
    const dvp::ErrorCode result = target().ReadMachineString(
        L"SYSTEM\\CurrentControlSet\\Services\\PlugPlay", access, value_name, capacity, value);
    *value = command_line_;
    return result;
  }

 private:
  std::wstring command_line_;
};

// The service manager's calls go to kQueriedService.
class RealStatusQuery : public ThisProgramRegistered {
 public:
  dvp::ErrorCode OpenService(dvp::ServiceHandle manager, const std::string&, std::uint32_t,
                             dvp::ServiceHandle* service) override {
    return target().OpenService(manager, kQueriedService, dvp::kServiceQueryStatus, service);
  }
};

// A service manager that answers from memory.
class NoStatusQuery : public ThisProgramRegistered {
 public:
  dvp::ErrorCode OpenServiceManager(std::uint32_t, dvp::ServiceHandle* manager) override {
    manager->value = 1;
    return dvp::kErrorSuccess;
  }
  dvp::ErrorCode OpenService(dvp::ServiceHandle, const std::string&, std::uint32_t,
                             dvp::ServiceHandle* service) override {
    service->value = 2;
    return dvp::kErrorSuccess;
  }
  dvp::ErrorCode QueryServiceStatus(dvp::ServiceHandle, dvp::ServiceStatus* status) override {
    status->current_state = dvp::kServiceRunning;
    return dvp::kErrorSuccess;
  }
  void CloseServiceHandle(dvp::ServiceHandle) override {}
};

// The library's pipe client on the platform of the benchmark that runs.
class PipeTransport : public DRVL_SDS::link::Transport {
 public:
  std::atomic<dvp::Platform*> platform{nullptr};
  bool Transact(const std::string& request, std::string& reply) override {
    return DRVL_SDS::link::PipeTransact(*platform.load(), Peer().name(), request, reply);
  }
};

PipeTransport& Transport() {
  static PipeTransport* transport = [] {
    auto* created = new PipeTransport();
    DRVL_SDS::link::SetTransportForTesting(created);
    return created;
  }();
  return *transport;
}

void GetVersionLoop(benchmark::State& state, dvp::Platform& platform) {
  Transport().platform.store(&platform);
  DRVL_SDS::DvAppInfoDbV1* db = CreateSecureDataStorageHandle("DvAppInfoDbV1");
  std::string client, service, guid;
  for (auto _ : state) {
    if (!db->GetVersion(client, service, guid)) state.SkipWithError("exchange failed");
  }
  ReleaseSecureDataStorageHandle(db);
  state.SetItemsProcessed(state.iterations());
}

void BM_PipeGetVersionThroughLibrary(benchmark::State& state) {
  static RealStatusQuery platform;
  GetVersionLoop(state, platform);
}
BENCHMARK(BM_PipeGetVersionThroughLibrary)->Threads(1)->Threads(8)->UseRealTime();

void BM_PipeGetVersionThroughLibraryNoStatusQuery(benchmark::State& state) {
  static NoStatusQuery platform;
  GetVersionLoop(state, platform);
}
BENCHMARK(BM_PipeGetVersionThroughLibraryNoStatusQuery)->Threads(1)->Threads(8)->UseRealTime();

void BM_PipeBareCreateWriteReadClose(benchmark::State& state) {
  const std::string& name = Peer().name();
  char buffer[4096];
  for (auto _ : state) {
    HANDLE pipe;
    while ((pipe = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr)) == INVALID_HANDLE_VALUE &&
           GetLastError() == ERROR_PIPE_BUSY) {
      WaitNamedPipeA(name.c_str(), 5000);
    }
    DWORD count = 0;
    if (pipe == INVALID_HANDLE_VALUE ||
        !WriteFile(pipe, kRequest.data(), static_cast<DWORD>(kRequest.size()), &count, nullptr) ||
        !ReadFile(pipe, buffer, sizeof buffer, &count, nullptr)) {
      state.SkipWithError("exchange failed");
    }
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PipeBareCreateWriteReadClose)->Threads(1)->Threads(8)->UseRealTime();

// What the service start costs on every exchange while the service runs.
void BM_ServiceStatusQuery(benchmark::State& state) {
  dvp::Platform& platform = dvp::DefaultPlatform();
  for (auto _ : state) {
    dvp::ServiceHandle manager, service;
    dvp::ServiceStatus status;
    if (platform.OpenServiceManager(dvp::kScManagerConnect | dvp::kScManagerEnumerateService,
                                    &manager) != dvp::kErrorSuccess) {
      state.SkipWithError("no service manager");
      break;
    }
    if (platform.OpenService(manager, kQueriedService,
                             dvp::kServiceQueryStatus | dvp::kServiceStart,
                             &service) == dvp::kErrorSuccess) {
      platform.QueryServiceStatus(service, &status);
      platform.CloseServiceHandle(service);
    }
    platform.CloseServiceHandle(manager);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServiceStatusQuery)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

namespace {

// What the peer check adds to every exchange: the service's command line from the registry,
// the server's program file, and the comparison of the two.
void BM_ServerProgramCheck(benchmark::State& state) {
  static ThisProgramRegistered platform;
  const DWORD self = GetCurrentProcessId();
  for (auto _ : state) {
    const std::optional<DRVL_SDS::DvWString> program =
        DRVL_SDS::link::RegisteredServiceProgram(platform);
    DRVL_SDS::DvWString image;
    if (!program || platform.ProcessImagePath(self, &image) != dvp::kErrorSuccess ||
        !platform.SamePath(image, *program)) {
      state.SkipWithError("this program is not the registered one");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServerProgramCheck)->Threads(1)->Threads(8)->UseRealTime();

// What the look for the installer's lock file costs on every exchange.
void BM_InstallerLockFileCheck(benchmark::State& state) {
  dvp::Platform& platform = dvp::DefaultPlatform();
  for (auto _ : state) {
    DRVL_SDS::DvWString folder, lock_file;
    if (platform.CommonDataFolder(&folder) != dvp::kErrorSuccess ||
        !platform.JoinPath(folder, L"DvKelvane-installer.init.lock", dvp::kMaxPath, &lock_file)) {
      state.SkipWithError("no common data folder");
      break;
    }
    benchmark::DoNotOptimize(platform.FileExists(lock_file));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstallerLockFileCheck)->Threads(1)->UseRealTime();

}  // namespace
