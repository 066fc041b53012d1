// Serves connections on the service's named pipe: message type, unlimited instances, local
// clients only, and a security descriptor that gives LocalSystem and Administrators full
// access and authenticated users read and write. Every worker keeps one instance waiting
// in ConnectNamedPipe before a client comes; when every worker is busy another is started,
// up to a bound.
#ifndef DVKELVANESVC_PLATFORM_WIN32_PIPE_SERVER_H
#define DVKELVANESVC_PLATFORM_WIN32_PIPE_SERVER_H

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/request_handler.h"
#include "server/service_log.h"

namespace dvksvc {

class PipeServer {
 public:
  PipeServer(std::wstring pipe_name, const RequestHandler& handler, ServiceLog& log,
             int initial_workers = 16, int max_workers = 128);
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Creates the first instance (failing when another process holds the name) and starts
  // the workers. Returns false with error set when the pipe cannot be made.
  bool Start(std::string& error);
  // Lets requests being served finish and ends every worker.
  void Stop();

 private:
  HANDLE NewInstance(bool first, DWORD& error);
  void Work(HANDLE pipe);
  void StartWorkerLocked(HANDLE pipe);

  const std::wstring pipe_name_;
  const RequestHandler& handler_;
  ServiceLog& log_;
  const int initial_workers_;
  const int max_workers_;
  SECURITY_ATTRIBUTES security_{};
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  HANDLE stop_event_ = nullptr;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  int idle_ = 0;
  bool stopping_ = false;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_WIN32_PIPE_SERVER_H
