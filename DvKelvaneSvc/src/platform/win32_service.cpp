/*
 * Installs, removes and runs the storage service, either under the service manager or in a
 * console. Both ways of running build a Serving, wait on a stop event that a handler on another
 * thread sets, and then close the Serving. Under the service manager, ServiceMain takes its
 * options from g_options, which RunAsService fills before it starts the dispatcher, and Report
 * passes each change of state on. A PendingTicker keeps reporting progress during the slow opening
 * and closing.
 */
#include "platform/win32_service.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "DvKelvaneSvcIntVersion.h"
#include "platform/win32_text.h"
#include "protocol/request_handler.h"
#include "sdswire/endpoint.h"
#include "server/service_log.h"
#include "server/win32_pipe_server.h"
#include "store/item_store.h"
#include "store/store_schema.h"
#include "textcodec/utf16.h"

namespace dvksvc {

const wchar_t kServiceName[] = L"DvKelvaneSvc";

namespace {

constexpr DWORD kStartWaitHintMs = 5000;
constexpr DWORD kStopWaitHintMs = 15000;

std::string StorePathOf(const ServiceOptions& options) {
  return options.store_path.empty() ? DefaultStorePath() : options.store_path;
}

std::wstring QuoteArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  for (wchar_t c : argument) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  if (!argument.empty() && argument.back() == L'\\') quoted += L'\\';
  return quoted + L"\"";
}

// Everything that serving needs: the store, the request handler and the pipe server,
// opened in that order and closed in the reverse one.
class Serving {
 public:
  // The exit code when Open failed.
  int failure() const { return failure_; }

  // On false the parts already built stay in place, so the caller still has to call Close. The
  // store keeps a callback that refers to log, which must therefore outlive this object.
  bool Open(const ServiceOptions& options, ServiceLog& log, std::string& where) {
    const std::string store_path = StorePathOf(options);
    try {
      const std::filesystem::path parent = std::filesystem::u8path(store_path).parent_path();
      if (!parent.empty()) std::filesystem::create_directories(parent);
      store_ = std::make_unique<ItemStore>(
          StoreOptions{store_path, options.sync_full, options.max_reply_bytes,
                       [&log](const std::string& fault) { log.Error(fault); }});
    } catch (const StoreRefused& e) {
      log.Error(std::string("not started: ") + e.what());
      // The exit code tells a store with a newer schema from any other refusal; failures of
      // another kind keep the kExitFailed that failure_ starts with.
      failure_ =
          e.reason() == StoreRefused::Reason::kNewerSchema ? kExitNewerStore : kExitDamagedStore;
      return false;
    } catch (const std::exception& e) {
      log.Error(std::string("cannot open the store: ") + e.what());
      return false;
    }
    handler_ = std::make_unique<RequestHandler>(*store_, DVKELVANESVCINT_VERSION);
    const std::string pipe = std::string(sdswire::kPipePrefix) + options.endpoint;
    ServeLimits limits;
    limits.max_reply_bytes = options.max_reply_bytes;
    server_ = std::make_unique<PipeServer>(textcodec::Utf8ToUtf16(pipe), *handler_, log, limits);
    const Status started = server_->Start();
    if (!started.ok()) {
      log.Error(pipe + ": " + started.message);
      return false;
    }
    where = pipe + ", store " + store_path + " (" + store_->guid() + ")";
    return true;
  }
  // The server goes first because its requests use the handler, and the handler refers to the
  // store. The test for null lets this run after an Open that failed before the server was made.
  void Close() {
    if (server_) server_->Stop();
    server_.reset();
    handler_.reset();
    store_.reset();
  }

 private:
  int failure_ = kExitFailed;
  std::unique_ptr<ItemStore> store_;
  std::unique_ptr<RequestHandler> handler_;
  std::unique_ptr<PipeServer> server_;
};

// State of the one service that this process runs.
ServiceOptions g_options;
SERVICE_STATUS_HANDLE g_status_handle = nullptr;
HANDLE g_stop_event = nullptr;
// Atomic because Report is called from ServiceMain, the control handler and the ticker's thread.
// It is not reset between start and stop, so the numbers keep rising.
std::atomic<DWORD> g_check_point{0};

void Report(DWORD state, DWORD exit_code = NO_ERROR, DWORD wait_hint = 0) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  // Stop and shutdown are accepted only while running, so neither control arrives before serving
  // has begun.
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exit_code;
  status.dwWaitHint = wait_hint;
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  status.dwCheckPoint = pending ? ++g_check_point : 0;
  SetServiceStatus(g_status_handle, &status);
}

DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      // Reported before the event is set: in the other order ServiceMain could report
      // SERVICE_STOPPED first, and this pending state would then replace it.
      Report(SERVICE_STOP_PENDING, NO_ERROR, kStopWaitHintMs);
      SetEvent(g_stop_event);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// Raises the check point every half second while the store opens, which may take long
// (recovery of the write-ahead log after a crash).
class PendingTicker {
 public:
  // The thread starts in the body, when done_ has already been created by its member initializer.
  // An opening of 1.2 seconds gets two reports from here; as ServiceMain has used check point 1,
  // they carry 2 and 3.
  explicit PendingTicker(DWORD state) : state_(state) {
    thread_ = std::thread([this] {
      while (WaitForSingleObject(done_, 500) == WAIT_TIMEOUT) {
        Report(state_, NO_ERROR,
               state_ == SERVICE_START_PENDING ? kStartWaitHintMs : kStopWaitHintMs);
      }
    });
  }
  ~PendingTicker() {
    SetEvent(done_);
    // After the join no further pending report can come, so the state that ServiceMain reports
    // next is not overwritten.
    thread_.join();
    CloseHandle(done_);
  }

 private:
  DWORD state_;
  HANDLE done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread thread_;
};

void WINAPI ServiceMain(DWORD, wchar_t**) {
  g_status_handle = RegisterServiceCtrlHandlerExW(kServiceName, ControlHandler, nullptr);
  // Without a status handle no state can be reported, so there is nothing to go on with.
  if (g_status_handle == nullptr) return;
  // Made before the service reports that it is running, since the control handler sets it from
  // then on.
  g_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_START_PENDING, NO_ERROR, kStartWaitHintMs);

  const std::filesystem::path store = std::filesystem::u8path(StorePathOf(g_options));
  std::filesystem::path log_path = store.parent_path() / "DvKelvaneSvc.log";
  std::error_code ignored;
  // The overload with an error code does not throw. A failure here costs at most the log file;
  // Open creates the same directory again and reports what goes wrong.
  std::filesystem::create_directories(store.parent_path(), ignored);
  std::FILE* log_file = _wfopen(log_path.wstring().c_str(), L"a");
  ServiceLog log(log_file, g_options.verbose);

  Serving serving;
  std::string where;
  bool opened = false;
  {
    // The inner block ends the ticker before the result is reported.
    PendingTicker ticker(SERVICE_START_PENDING);
    opened = serving.Open(g_options, log, where);
  }
  if (!opened) {
    serving.Close();
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
    if (log_file != nullptr) std::fclose(log_file);
    return;
  }
  Report(SERVICE_RUNNING);
  log.Info("started " DVKELVANESVCINT_VERSION " as a service on " + where);
  WaitForSingleObject(g_stop_event, INFINITE);
  log.Info("stopping on the stop control");
  {
    PendingTicker ticker(SERVICE_STOP_PENDING);
    serving.Close();
  }
  log.Info("stopped");
  if (log_file != nullptr) std::fclose(log_file);
  // Comes last, after the log is closed, because the process may be ended once the service manager
  // sees the service as stopped.
  Report(SERVICE_STOPPED);
}

HANDLE g_console_stop = nullptr;

// Windows calls this on a thread of its own, so it only sets the event and leaves the closing to
// RunInConsole. Other events return FALSE and go to the next handler.
BOOL WINAPI ConsoleHandler(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    SetEvent(g_console_stop);
    return TRUE;
  }
  return FALSE;
}

// Owns a service manager handle and closes it on every return path. Copying is deleted because two
// owners would close the same handle twice.
struct ScHandle {
  SC_HANDLE value;
  explicit ScHandle(SC_HANDLE handle) : value(handle) {}
  ~ScHandle() {
    if (value != nullptr) CloseServiceHandle(value);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
};

// Call it straight after the failing function, before another call replaces the last error. In a
// return statement it runs before the ScHandle destructors do.
int Fail(const std::string& what) {
  std::fprintf(stderr, "DvKelvaneSvc: %s: %s\n", what.c_str(),
               Win32ErrorText(GetLastError()).c_str());
  return 1;
}

}  // namespace

int InstallService(const ServiceOptions& options) {
  wchar_t exe[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameW(nullptr, exe, sizeof exe / sizeof exe[0]);
  // A path too long for the buffer is cut and its length returned as the buffer's size, 1040
  // characters here; the second test refuses it rather than register a truncated path.
  if (length == 0 || length >= sizeof exe / sizeof exe[0]) return Fail("GetModuleFileName");
  std::wstring command = QuoteArgument(exe) + L" service";
  if (!options.store_path.empty()) {
    command += L" --store " + QuoteArgument(textcodec::Utf8ToUtf16(options.store_path));
  }
  // Options that are off or at their default are left out, so the registered command line holds
  // only what differs.
  if (options.sync_full) command += L" --sync-full";
  if (options.verbose) command += L" --verbose";
  if (options.max_reply_bytes != kDefaultMaxReplyBytes) {
    command += L" --max-reply-bytes " + std::to_wstring(options.max_reply_bytes);
  }
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (manager.value == nullptr) return Fail("OpenSCManager");
  // The null account name means LocalSystem, and SERVICE_DEMAND_START means that nothing starts
  // the service at boot.
  ScHandle service(CreateServiceW(manager.value, kServiceName, L"DvKelvane storage service",
                                  SERVICE_QUERY_STATUS, SERVICE_WIN32_OWN_PROCESS,
                                  SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                  nullptr, nullptr, nullptr, nullptr, nullptr));
  if (service.value == nullptr) return Fail("CreateService");
  std::fprintf(stderr, "DvKelvaneSvc: installed, store %s\n", StorePathOf(options).c_str());
  return 0;
}

int UninstallService() {
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.value == nullptr) return Fail("OpenSCManager");
  ScHandle service(
      OpenServiceW(manager.value, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (service.value == nullptr) return Fail("OpenService");
  SERVICE_STATUS status{};
  // The stop request fails when the service is not running, and removal then goes straight on.
  // Otherwise this polls for up to 300 times 100 ms, 30 seconds, twice the stop wait hint.
  if (ControlService(service.value, SERVICE_CONTROL_STOP, &status)) {
    for (int i = 0; i < 300 && status.dwCurrentState != SERVICE_STOPPED; ++i) {
      Sleep(100);
      if (!QueryServiceStatus(service.value, &status)) break;
    }
  }
  // If the service is still running after the wait, this marks it for deletion, and the service
  // manager removes it once it has stopped and its handles are closed.
  if (!DeleteService(service.value)) return Fail("DeleteService");
  std::fprintf(stderr, "DvKelvaneSvc: uninstalled\n");
  return 0;
}

int RunAsService(const ServiceOptions& options) {
  g_options = options;
  static wchar_t name[] = L"DvKelvaneSvc";
  const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  // Blocks until the service has stopped, while ServiceMain runs on another thread. It fails when
  // the process was not started by the service manager, for example from a console.
  if (!StartServiceCtrlDispatcherW(table)) return Fail("StartServiceCtrlDispatcher");
  return 0;
}

int RunInConsole(const ServiceOptions& options) {
  ServiceLog log(stderr, options.verbose);
  // Created before the handler is registered, since the handler sets it. It is manual-reset, so a
  // Ctrl+C during the opening is remembered and ends the wait below at once.
  g_console_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(ConsoleHandler, TRUE);
  Serving serving;
  std::string where;
  if (!serving.Open(options, log, where)) {
    serving.Close();
    return serving.failure();
  }
  log.Info("started " DVKELVANESVCINT_VERSION " on " + where);
  WaitForSingleObject(g_console_stop, INFINITE);
  log.Info("stopping");
  serving.Close();
  log.Info("stopped");
  return 0;
}

}  // namespace dvksvc
