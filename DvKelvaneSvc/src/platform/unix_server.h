// Serves connections on a listening Unix socket with a pool of workers that wait in
// accept() before a connection arrives: the kernel hands each connection to one of them.
// When every worker is busy another is started, up to a bound, so that a slow client holds
// up nobody else.
#ifndef DVKELVANESVC_PLATFORM_UNIX_SERVER_H
#define DVKELVANESVC_PLATFORM_UNIX_SERVER_H

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/request_handler.h"
#include "server/serve_client.h"
#include "server/service_log.h"

namespace dvksvc {

struct WorkerCounts {
  int initial = 16;
  int max = 128;
};

class UnixServer {
 public:
  // Takes ownership of listener. handler and log must outlive the server.
  UnixServer(int listener, const RequestHandler& handler, ServiceLog& log,
             WorkerCounts counts = WorkerCounts());
  // Stops if still running.
  ~UnixServer();
  UnixServer(const UnixServer&) = delete;
  UnixServer& operator=(const UnixServer&) = delete;

  void Start();
  // Lets requests being served finish, ends every worker and closes the listener.
  void Stop();

 private:
  void Work();
  void StartWorkerLocked();

  const int listener_;
  const RequestHandler& handler_;
  ServiceLog& log_;
  const WorkerCounts counts_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  int idle_ = 0;
  bool stopped_ = false;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_UNIX_SERVER_H
