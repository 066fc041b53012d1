// The platform on Linux. The pipe is an abstract Unix stream socket; there is no service
// manager (the service is started by whatever starts services there); the registry value
// that records the manager's folder is a file under /etc.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/no_destructor.h"
#include "platform/platform.h"
#include "platform/posix/abstract_socket.h"
#include "platform/posix/detached_launch.h"
#include "platform/posix/user_account.h"
#include "platform/text_conversion.h"
#include "textcodec/utf16.h"

namespace DRVL_SDS {
namespace platform {
namespace {

// The kernel's texts are UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const DvWString& text) { return textcodec::Utf16ToUtf8(text); }

// UTF-8 up to the first zero byte.
DvWString FromUtf8(std::string_view text) { return Utf8ToUtf16(text); }

// Registry values that Linux keeps in files: key, value name, file.
struct FileBackedValue {
  const char* key;
  const char* value_name;
  const char* file;
};
constexpr FileBackedValue kFileBackedValues[] = {
    {"SOFTWARE\\Dravolin\\Dravolin Kelvane", "Location", "/etc/dvkelvane/location"},
};

// The system account of the installed service: the same name as in the service's
// sysusers.d file (DvKelvaneSvc/systemd/dvkelvane.sysusers.conf) and unit.
constexpr char kServiceAccountName[] = "dvkelvane";

// The longest file read as a registry value; more is a value too long for any buffer.
constexpr std::size_t kMaxValueFileSize = 64 * 1024;

// A connection that WaitPipe made while finding a free listener: on Linux the only way to
// learn that a backlog has room is to take a place in it. The next OpenPipe of the same
// name on the same thread is handed this connection instead of making another.
struct WaitedConnection {
  std::string pipe_name;
  int fd = -1;
  ~WaitedConnection() { Drop(); }
  void Drop() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};
thread_local WaitedConnection t_waited;

int FdOf(PipeHandle pipe) { return static_cast<int>(pipe.value); }

class PosixPlatform final : public Platform {
 public:
  ErrorCode OpenPipe(const std::string& name, PipeHandle* pipe) override {
    int fd = -1;
    if (t_waited.fd >= 0 && t_waited.pipe_name == name) {
      fd = t_waited.fd;
      t_waited.fd = -1;
    } else {
      const ErrorCode result = posix::ConnectToPipe(name, &fd);
      if (result != kErrorSuccess) return result;
    }
    pipe->value = static_cast<std::uintptr_t>(fd);
    return kErrorSuccess;
  }

  ErrorCode WaitPipe(const std::string& name, std::uint32_t timeout_ms) override {
    t_waited.Drop();
    int fd = -1;
    const ErrorCode result = posix::ConnectWhenFree(name, timeout_ms, &fd);
    if (result != kErrorSuccess) return result;
    t_waited.pipe_name = name;
    t_waited.fd = fd;
    return kErrorSuccess;
  }

  // A stream socket has no messages: every read returns bytes, and the caller reads on
  // until the reply is whole.
  ErrorCode SetPipeMessageReadMode(PipeHandle) override { return kErrorSuccess; }

  ErrorCode QueryPipePeer(PipeHandle pipe, PipePeer* peer) override {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(FdOf(pipe), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
      return errno == EBADF || errno == ENOTSOCK ? kErrorInvalidHandle : kErrorGenFailure;
    }
    // The process id is not reported: there is no service manager to compare it with.
    peer->user_id = credentials.uid;
    return kErrorSuccess;
  }

  std::optional<std::uint32_t> CallerUserId() override { return ::geteuid(); }

  // Asked on every exchange with the service running under its account.
  std::optional<std::uint32_t> ServiceAccountUserId() override {
    static NoDestructor<posix::RememberedUserId> account(
        [] { return posix::UserIdOf(kServiceAccountName); }, "/etc/passwd");
    return account.get()->Get();
  }

  ErrorCode WritePipe(PipeHandle pipe, const char* data, std::uint32_t size,
                      std::uint32_t* written) override {
    return posix::SendSome(FdOf(pipe), data, size, written);
  }

  ErrorCode ReadPipe(PipeHandle pipe, char* buffer, std::uint32_t size,
                     std::uint32_t* received) override {
    return posix::ReceiveSome(FdOf(pipe), buffer, size, received);
  }

  ErrorCode ReadPipeIfReady(PipeHandle pipe, char* buffer, std::uint32_t size,
                            std::uint32_t* received) override {
    return posix::ReceiveSomeIfReady(FdOf(pipe), buffer, size, received);
  }

  void ClosePipe(PipeHandle pipe) override { ::close(FdOf(pipe)); }

  // The peer is known by its user id here, so nothing asks for the program of a process.
  ErrorCode ProcessImagePath(std::uint32_t, DvWString*) override {
    return kErrorCallNotImplemented;
  }
  ErrorCode ExpandEnvironmentText(const DvWString&, DvWString*) override {
    return kErrorCallNotImplemented;
  }

  ErrorCode OpenServiceManager(std::uint32_t, ServiceHandle*) override {
    return kErrorCallNotImplemented;
  }
  ErrorCode OpenService(ServiceHandle, const std::string&, std::uint32_t, ServiceHandle*) override {
    return kErrorInvalidHandle;
  }
  ErrorCode QueryServiceStatus(ServiceHandle, ServiceStatus*) override {
    return kErrorInvalidHandle;
  }
  ErrorCode StartService(ServiceHandle) override { return kErrorInvalidHandle; }
  void CloseServiceHandle(ServiceHandle) override {}

  std::uint32_t TickCount() override {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                             static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    return static_cast<std::uint32_t>(ms);
  }

  void Sleep(std::uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  // Linux has no common application-data folder that an installer's lock file would sit
  // in. Without a service manager the lock file could change nothing anyway: the service
  // start ends at the manager either way, and the exchange is spared a file test.
  ErrorCode CommonDataFolder(DvWString*) override { return kErrorFileNotFound; }

  bool JoinPath(const DvWString& folder, const DvWString& file, std::size_t capacity,
                DvWString* joined) override {
    DvWString result = folder;
    std::size_t skip = 0;
    while (skip < file.size() && file[skip] == u'/') ++skip;
    if (!result.empty() && result.back() != u'/') result.push_back(u'/');
    result.append(file, skip, DvWString::npos);
    if (result.size() + 1 > capacity) return false;
    *joined = std::move(result);
    return true;
  }

  bool FileExists(const DvWString& path) override {
    struct stat info;
    return !path.empty() && ::stat(ToUtf8(path).c_str(), &info) == 0;
  }

  // Paths as given: the file system tells case apart, and nothing here relies on more.
  bool SamePath(const DvWString& a, const DvWString& b) override { return !a.empty() && a == b; }

  DvWString ExecutableFileName(const DvWString& stem) override { return stem; }

  // The value's file holds the text in UTF-8; one line feed at its end is not part of it.
  ErrorCode ReadMachineString(const DvWString& key, std::uint32_t, const DvWString& value_name,
                              std::size_t capacity, DvWString* value) override {
    const char* file = nullptr;
    for (const FileBackedValue& entry : kFileBackedValues) {
      if (FromUtf8(entry.key) == key && FromUtf8(entry.value_name) == value_name) {
        file = entry.file;
      }
    }
    if (file == nullptr) return kErrorFileNotFound;
    std::ifstream in(file, std::ios::binary);
    if (!in) return kErrorFileNotFound;
    std::string text;
    text.resize(kMaxValueFileSize + 1);
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxValueFileSize) return kErrorMoreData;
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    DvWString result = FromUtf8(text);
    if (result.size() + 1 > capacity) return kErrorMoreData;
    *value = std::move(result);
    return kErrorSuccess;
  }

  // The parameters are split into arguments as SplitParameters says; no shell runs.
  ErrorCode ShellLaunch(const LaunchRequest& request) override {
    std::vector<std::string> arguments;
    if (request.parameters) arguments = posix::SplitParameters(ToUtf8(*request.parameters));
    return posix::LaunchDetached(ToUtf8(request.file), arguments, ToUtf8(request.directory));
  }
};

}  // namespace

Platform& DefaultPlatform() {
  static NoDestructor<PosixPlatform> platform;  // exchanges may outlive static destruction
  return *platform.get();
}

}  // namespace platform
}  // namespace DRVL_SDS
