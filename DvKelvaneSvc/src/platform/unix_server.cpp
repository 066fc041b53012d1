#include "platform/unix_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/unix_listener.h"
#include "platform/unix_socket_stream.h"

namespace dvksvc {

UnixServer::UnixServer(int listener, const RequestHandler& handler, ServiceLog& log,
                       WorkerCounts counts)
    : listener_(listener), handler_(handler), log_(log), counts_(counts) {}

UnixServer::~UnixServer() { Stop(); }

void UnixServer::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < counts_.initial; ++i) StartWorkerLocked();
}

void UnixServer::StartWorkerLocked() {
  if (stopping_ || static_cast<int>(workers_.size()) >= counts_.max) return;
  ++idle_;
  try {
    workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error& e) {
    --idle_;  // out of threads: the workers there are go on serving
    log_.Error(std::string("cannot start a worker: ") + e.what());
  }
}

void UnixServer::Work() {
  while (!stopping_) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (stopping_) {
      if (fd >= 0) close(fd);
      break;
    }
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      log_.Error(std::string("accept: ") + std::strerror(errno));
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let others close
        continue;
      }
      break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--idle_ == 0) StartWorkerLocked();
    }
    {
      UnixSocketStream stream(fd);
      ServeClient(stream, handler_, log_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++idle_;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  --idle_;
}

void UnixServer::Stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    stopping_ = true;
    workers.swap(workers_);
  }
  // Each worker blocked in accept() takes one connection and then sees the stop.
  for (std::size_t i = 0; i < workers.size(); ++i) PokeListener(listener_);
  for (std::thread& worker : workers) worker.join();
  close(listener_);
}

}  // namespace dvksvc
