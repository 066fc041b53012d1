// Serves connections on a listening Unix socket with a pool of workers that wait in
// accept() before a connection arrives: the kernel hands each connection to one of them.
// Only a few workers wait in accept() at a time, the others wait their turn last in, first
// out: the kernel hands connections round to the threads in accept(), and a few threads that
// stay warm on their processors serve a connection sooner than many cold ones. When no
// worker is left in accept(), a waiting one takes its place, or another is started, up to a
// bound, so that a slow client holds up nobody else.
#ifndef DVKELVANESVC_PLATFORM_UNIX_SERVER_H
#define DVKELVANESVC_PLATFORM_UNIX_SERVER_H

#include <atomic>
#include <condition_variable>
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
  // Workers in accept() at a time, at most.
  int accepting = 8;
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
  // A worker waiting for its turn to accept.
  struct Waiting {
    std::condition_variable turn;
    bool woken = false;
  };
  void Work(bool accepting);
  void StartWorkerLocked(bool accepting);
  // Puts one more worker into accept(): the last one to wait, or a new one.
  void AddAcceptorLocked();

  const int listener_;
  const RequestHandler& handler_;
  ServiceLog& log_;
  const WorkerCounts counts_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<Waiting*> waiting_;  // the last to wait is woken first
  int accepting_ = 0;              // workers in accept(), or woken or started to go there
  bool stopped_ = false;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_PLATFORM_UNIX_SERVER_H
