// The operating system as the service link sees it: the pipe client, the programs of
// processes, the service manager, the clock, the shell folders and paths, one registry
// value and the shell launch.
//
// Every call reports failure as a Win32 error code (the constants below), whatever the
// operating system: the code above this layer knows only these. Implementations must be
// safe to call from several threads at once; no call keeps state between calls that a
// caller could observe, except the open objects behind the handles it hands out.
//
// One implementation per operating system, chosen by the build: DefaultPlatform(). Tests
// build fakes on PlatformWrapper, which forwards every call to another platform.
#ifndef DVKELVANESVCINT_PLATFORM_PLATFORM_H
#define DVKELVANESVCINT_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace platform {

// A Win32 error code; kErrorSuccess for success.
using ErrorCode = std::uint32_t;

constexpr ErrorCode kErrorSuccess = 0;
constexpr ErrorCode kErrorFileNotFound = 2;
constexpr ErrorCode kErrorAccessDenied = 5;
constexpr ErrorCode kErrorInvalidHandle = 6;
constexpr ErrorCode kErrorNotEnoughMemory = 8;
constexpr ErrorCode kErrorGenFailure = 31;
constexpr ErrorCode kErrorInvalidParameter = 87;
constexpr ErrorCode kErrorBrokenPipe = 109;
constexpr ErrorCode kErrorCallNotImplemented = 120;
constexpr ErrorCode kErrorSemTimeout = 121;
constexpr ErrorCode kErrorInvalidName = 123;
constexpr ErrorCode kErrorPipeBusy = 231;
constexpr ErrorCode kErrorNoData = 232;
constexpr ErrorCode kErrorPipeNotConnected = 233;
constexpr ErrorCode kErrorMoreData = 234;
constexpr ErrorCode kErrorServiceAlreadyRunning = 1056;
constexpr ErrorCode kErrorServiceDoesNotExist = 1060;

// Service states (dwCurrentState).
constexpr std::uint32_t kServiceStopped = 1;
constexpr std::uint32_t kServiceStartPending = 2;
constexpr std::uint32_t kServiceStopPending = 3;
constexpr std::uint32_t kServiceRunning = 4;

// Access rights of the service manager and of a service.
constexpr std::uint32_t kScManagerConnect = 0x0001;
constexpr std::uint32_t kScManagerEnumerateService = 0x0004;
constexpr std::uint32_t kServiceQueryStatus = 0x0004;
constexpr std::uint32_t kServiceStart = 0x0010;

// Registry access: KEY_READ, and the 32-bit view of the registry on 64-bit Windows.
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWow64_32Key = 0x0200;

// Shell launch: no error dialog; the program's default show state.
constexpr std::uint32_t kSeeMaskFlagNoUi = 0x0400;
constexpr int kSwShowDefault = 10;

// MAX_PATH: the 16-bit units of a path buffer, its terminating zero included.
constexpr std::size_t kMaxPath = 260;

// An open pipe connection, service manager or service. The value means nothing to the
// caller; a handle is valid exactly when the call that produced it returned kErrorSuccess.
struct PipeHandle {
  std::uintptr_t value = 0;
};
struct ServiceHandle {
  std::uintptr_t value = 0;
};

// The fields of a service's status that the service start reads (SERVICE_STATUS_PROCESS).
struct ServiceStatus {
  std::uint32_t current_state = 0;
  std::uint32_t check_point = 0;
  std::uint32_t wait_hint = 0;  // milliseconds
};

// What the platform can tell of whoever serves a pipe connection. Each platform fills in
// what it knows: Windows the server's process id and, where it can be read, the owner of
// the pipe (in SID text form, "S-1-5-18"), Linux the server's user id. Comparing them with
// what they must be is the caller's job.
struct PipePeer {
  std::optional<std::uint32_t> process_id;
  std::optional<std::string> owner;
  std::optional<std::uint32_t> user_id;
};

// The shell launch request (SHELLEXECUTEINFOW); fields not here are zero: no window, no
// verb (the default one), no process handle asked for.
struct LaunchRequest {
  std::uint32_t mask = 0;               // fMask
  DvWString file;                       // lpFile
  std::optional<DvWString> parameters;  // lpParameters; none when empty optional
  DvWString directory;                  // lpDirectory: the working folder
  int show = 0;                         // nShow
};

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- Pipe client. Connections are used by one thread at a time.

  // Opens a connection to the pipe name ("\\.\pipe\NAME") for reading and writing, with no
  // sharing, and such that the server cannot act as the caller. On success *pipe is open
  // and must be closed with ClosePipe. kErrorPipeBusy: the pipe exists but every instance
  // is in use. kErrorFileNotFound: nobody serves the name. Any other code: another fault.
  virtual ErrorCode OpenPipe(const std::string& name, PipeHandle* pipe) = 0;

  // Waits at most timeout_ms milliseconds for an instance of the pipe name to become free.
  // kErrorSuccess: an open may now succeed (it may still find the pipe busy).
  // kErrorSemTimeout: none became free in time. Other codes: the wait failed (the pipe
  // does not exist, for example).
  virtual ErrorCode WaitPipe(const std::string& name, std::uint32_t timeout_ms) = 0;

  // Asks for message read mode on an open connection, so that one read returns at most one
  // message and kErrorMoreData tells of the rest. A pipe of byte type refuses with an
  // error and stays in byte read mode; platforms without messages return kErrorSuccess
  // and read bytes.
  virtual ErrorCode SetPipeMessageReadMode(PipeHandle pipe) = 0;

  // Reports what the platform knows of the connection's server.
  virtual ErrorCode QueryPipePeer(PipeHandle pipe, PipePeer* peer) = 0;

  // The user id of the calling process, on platforms whose PipePeer reports user ids.
  virtual std::optional<std::uint32_t> CallerUserId() = 0;

  // The user id of the system account that the installed storage service runs as
  // ("dvkelvane", made by its package), on platforms whose PipePeer reports user ids;
  // nullopt where there is no such account. May look the account up by name, which may
  // read the user database: the caller asks only when it needs to.
  virtual std::optional<std::uint32_t> ServiceAccountUserId() = 0;

  // Writes up to size bytes from data. On success *written holds the count sent, which may
  // be less than size. Never raises a signal when the peer has gone; reports an error.
  virtual ErrorCode WritePipe(PipeHandle pipe, const char* data, std::uint32_t size,
                              std::uint32_t* written) = 0;

  // Reads up to size bytes into buffer and sets *received to the count stored.
  // kErrorSuccess: a chunk arrived (in message read mode, the end of a message).
  // kErrorMoreData: the buffer is full and the current message goes on.
  // kErrorBrokenPipe: the server closed its end; nothing was stored. Other codes: faults.
  // The bytes of buffer past *received are left as they were.
  virtual ErrorCode ReadPipe(PipeHandle pipe, char* buffer, std::uint32_t size,
                             std::uint32_t* received) = 0;

  // As ReadPipe, but never waits: it reads only bytes, or tells only of an end, that are
  // there already. kErrorNoData: nothing was stored, and a ReadPipe now might wait. A
  // platform that cannot tell without a call costing more than it spares may answer
  // kErrorNoData every time; the caller then does what it would do before a wait.
  virtual ErrorCode ReadPipeIfReady(PipeHandle pipe, char* buffer, std::uint32_t size,
                                    std::uint32_t* received) = 0;

  // Closes an open connection.
  virtual void ClosePipe(PipeHandle pipe) = 0;

  // ---- Programs of processes. Platforms whose PipePeer reports no process id fail both.

  // The full path of the program file that process process_id runs (the Win32 form on
  // Windows), read with the least access that shows it.
  virtual ErrorCode ProcessImagePath(std::uint32_t process_id, DvWString* path) = 0;

  // text with every %NAME% of the environment replaced by its value, as the text of an
  // expandable registry string is meant to be read.
  virtual ErrorCode ExpandEnvironmentText(const DvWString& text, DvWString* expanded) = 0;

  // ---- Service manager. Platforms without one fail OpenServiceManager.

  // Opens the service manager of the local machine with the access rights asked for.
  virtual ErrorCode OpenServiceManager(std::uint32_t access, ServiceHandle* manager) = 0;

  // Opens the service name of an open manager with the access rights asked for.
  // kErrorServiceDoesNotExist: no such service is installed.
  virtual ErrorCode OpenService(ServiceHandle manager, const std::string& name,
                                std::uint32_t access, ServiceHandle* service) = 0;

  // Reads the status of an open service (asked for with kServiceQueryStatus).
  virtual ErrorCode QueryServiceStatus(ServiceHandle service, ServiceStatus* status) = 0;

  // Asks for a start of an open service (asked for with kServiceStart), with no start
  // arguments. Returns once the request is accepted or refused, not when the service runs.
  virtual ErrorCode StartService(ServiceHandle service) = 0;

  // Closes an open manager or service.
  virtual void CloseServiceHandle(ServiceHandle handle) = 0;

  // ---- Clock.

  // Milliseconds since some fixed point, in 32 bits: wraps around after about 49.7 days.
  virtual std::uint32_t TickCount() = 0;

  // Suspends the calling thread for milliseconds.
  virtual void Sleep(std::uint32_t milliseconds) = 0;

  // ---- Shell folders and paths. Paths are UTF-16 texts without terminating zero.

  // The machine's common application-data folder.
  virtual ErrorCode CommonDataFolder(DvWString* folder) = 0;

  // Joins folder and file name with one separator, as PathAppendW does. False when the
  // result, with its terminating zero, would not fit capacity 16-bit units; *joined is
  // then unspecified.
  virtual bool JoinPath(const DvWString& folder, const DvWString& file, std::size_t capacity,
                        DvWString* joined) = 0;

  // True when something exists at path.
  virtual bool FileExists(const DvWString& path) = 0;

  // True when the paths a and b name the same file: equal as full paths in their long
  // form, without regard to case, as the file system compares names. False when either is
  // empty or cannot be made full.
  virtual bool SamePath(const DvWString& a, const DvWString& b) = 0;

  // The file name of the program stem on this platform ("DvKelvane.exe" on Windows).
  virtual DvWString ExecutableFileName(const DvWString& stem) = 0;

  // ---- Registry.

  // Reads the string value value_name of key under HKEY_LOCAL_MACHINE, opening the key with
  // the access rights asked for, and closes the key again on every path. The value with its
  // terminating zero must fit capacity 16-bit units: kErrorMoreData when it does not.
  // kErrorFileNotFound: no such key or value. The read value ends at its first zero unit.
  virtual ErrorCode ReadMachineString(const DvWString& key, std::uint32_t access,
                                      const DvWString& value_name, std::size_t capacity,
                                      DvWString* value) = 0;

  // ---- Shell launch.

  // Asks the shell to start request.file; waits for nothing. kErrorSuccess when the launch
  // was requested.
  virtual ErrorCode ShellLaunch(const LaunchRequest& request) = 0;
};

// The platform of the operating system the library was built for. Never destroyed.
Platform& DefaultPlatform();

// Forwards every call to target. Fakes derive from it and replace the calls they script.
class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(target) {}

  Platform& target() const { return target_; }

  ErrorCode OpenPipe(const std::string& name, PipeHandle* pipe) override {
    return target_.OpenPipe(name, pipe);
  }
  ErrorCode WaitPipe(const std::string& name, std::uint32_t timeout_ms) override {
    return target_.WaitPipe(name, timeout_ms);
  }
  ErrorCode SetPipeMessageReadMode(PipeHandle pipe) override {
    return target_.SetPipeMessageReadMode(pipe);
  }
  ErrorCode QueryPipePeer(PipeHandle pipe, PipePeer* peer) override {
    return target_.QueryPipePeer(pipe, peer);
  }
  std::optional<std::uint32_t> CallerUserId() override { return target_.CallerUserId(); }
  std::optional<std::uint32_t> ServiceAccountUserId() override {
    return target_.ServiceAccountUserId();
  }
  ErrorCode WritePipe(PipeHandle pipe, const char* data, std::uint32_t size,
                      std::uint32_t* written) override {
    return target_.WritePipe(pipe, data, size, written);
  }
  ErrorCode ReadPipe(PipeHandle pipe, char* buffer, std::uint32_t size,
                     std::uint32_t* received) override {
    return target_.ReadPipe(pipe, buffer, size, received);
  }
  ErrorCode ReadPipeIfReady(PipeHandle pipe, char* buffer, std::uint32_t size,
                            std::uint32_t* received) override {
    return target_.ReadPipeIfReady(pipe, buffer, size, received);
  }
  void ClosePipe(PipeHandle pipe) override { target_.ClosePipe(pipe); }

  ErrorCode ProcessImagePath(std::uint32_t process_id, DvWString* path) override {
    return target_.ProcessImagePath(process_id, path);
  }
  ErrorCode ExpandEnvironmentText(const DvWString& text, DvWString* expanded) override {
    return target_.ExpandEnvironmentText(text, expanded);
  }

  ErrorCode OpenServiceManager(std::uint32_t access, ServiceHandle* manager) override {
    return target_.OpenServiceManager(access, manager);
  }
  ErrorCode OpenService(ServiceHandle manager, const std::string& name, std::uint32_t access,
                        ServiceHandle* service) override {
    return target_.OpenService(manager, name, access, service);
  }
  ErrorCode QueryServiceStatus(ServiceHandle service, ServiceStatus* status) override {
    return target_.QueryServiceStatus(service, status);
  }
  ErrorCode StartService(ServiceHandle service) override { return target_.StartService(service); }
  void CloseServiceHandle(ServiceHandle handle) override { target_.CloseServiceHandle(handle); }

  std::uint32_t TickCount() override { return target_.TickCount(); }
  void Sleep(std::uint32_t milliseconds) override { target_.Sleep(milliseconds); }

  ErrorCode CommonDataFolder(DvWString* folder) override {
    return target_.CommonDataFolder(folder);
  }
  bool JoinPath(const DvWString& folder, const DvWString& file, std::size_t capacity,
                DvWString* joined) override {
    return target_.JoinPath(folder, file, capacity, joined);
  }
  bool FileExists(const DvWString& path) override { return target_.FileExists(path); }
  bool SamePath(const DvWString& a, const DvWString& b) override { return target_.SamePath(a, b); }
  DvWString ExecutableFileName(const DvWString& stem) override {
    return target_.ExecutableFileName(stem);
  }

  ErrorCode ReadMachineString(const DvWString& key, std::uint32_t access,
                              const DvWString& value_name, std::size_t capacity,
                              DvWString* value) override {
    return target_.ReadMachineString(key, access, value_name, capacity, value);
  }

  ErrorCode ShellLaunch(const LaunchRequest& request) override {
    return target_.ShellLaunch(request);
  }

 private:
  Platform& target_;
};

}  // namespace platform
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PLATFORM_PLATFORM_H
