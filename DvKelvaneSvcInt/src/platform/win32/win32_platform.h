// The platform layer on Windows: each call is the Win32 call of the same job, with the
// access rights, flags and buffer sizes that the service link relies on.
#ifndef DVKELVANESVCINT_PLATFORM_WIN32_WIN32_PLATFORM_H
#define DVKELVANESVCINT_PLATFORM_WIN32_WIN32_PLATFORM_H

#include "platform/platform.h"

namespace DRVL_SDS {
namespace platform {

// Holds no data of its own: the handles live with the caller, who passes them back into each call.
class Win32Platform final : public Platform {
 public:
  ErrorCode OpenPipe(const std::string& name, PipeHandle* pipe) override;
  ErrorCode WaitPipe(const std::string& name, std::uint32_t timeout_ms) override;
  ErrorCode SetPipeMessageReadMode(PipeHandle pipe) override;
  ErrorCode QueryPipePeer(PipeHandle pipe, PipePeer* peer) override;
  std::optional<std::uint32_t> CallerUserId() override;
  std::optional<std::uint32_t> ServiceAccountUserId() override;
  ErrorCode WritePipe(PipeHandle pipe, const char* data, std::uint32_t size,
                      std::uint32_t* written) override;
  ErrorCode ReadPipe(PipeHandle pipe, char* buffer, std::uint32_t size,
                     std::uint32_t* received) override;
  ErrorCode ReadPipeIfReady(PipeHandle pipe, char* buffer, std::uint32_t size,
                            std::uint32_t* received) override;
  void ClosePipe(PipeHandle pipe) override;

  // Opens and closes its own process handle; path is assigned only on success.
  ErrorCode ProcessImagePath(std::uint32_t process_id, DvWString* path) override;
  // A result over 32768 units, terminating zero included, gives kErrorMoreData and leaves expanded
  // alone.
  ErrorCode ExpandEnvironmentText(const DvWString& text, DvWString* expanded) override;

  // Order of use: open the manager, open a service through it, query or start that service, then
  // close both handles.
  ErrorCode OpenServiceManager(std::uint32_t access, ServiceHandle* manager) override;
  ErrorCode OpenService(ServiceHandle manager, const std::string& name, std::uint32_t access,
                        ServiceHandle* service) override;
  ErrorCode QueryServiceStatus(ServiceHandle service, ServiceStatus* status) override;
  ErrorCode StartService(ServiceHandle service) override;
  void CloseServiceHandle(ServiceHandle handle) override;

  // Wraps to zero after about 49.7 days, so compare ticks by unsigned subtraction: from 0xFFFFFFF0
  // to 0x10 is 0x20, or 32 ms.
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t milliseconds) override;

  ErrorCode CommonDataFolder(DvWString* folder) override;
  // capacity counts the terminating zero and is capped at MAX_PATH (260), so the longest result
  // has 259 units. On false, joined is untouched.
  bool JoinPath(const DvWString& folder, const DvWString& file, std::size_t capacity,
                DvWString* joined) override;
  bool FileExists(const DvWString& path) override;
  bool SamePath(const DvWString& a, const DvWString& b) override;
  DvWString ExecutableFileName(const DvWString& stem) override;

  // capacity is in 16-bit units with room for the terminating zero: 16 admits at most 15
  // characters, and a longer value is an error, never a cut text.
  ErrorCode ReadMachineString(const DvWString& key, std::uint32_t access,
                              const DvWString& value_name, std::size_t capacity,
                              DvWString* value) override;

  ErrorCode ShellLaunch(const LaunchRequest& request) override;
};

}  // namespace platform
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PLATFORM_WIN32_WIN32_PLATFORM_H
