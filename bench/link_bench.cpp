// The exchange over a real abstract Unix socket, one connection per request: GetVersion
// through the library beside a bare connect-write-read-close loop, against the same
// in-process peer, which answers at once. Compare the two rates of one run.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DvKelvaneSvcInt.h"
#include "link/pipe_transport.h"
#include "link/transport.h"
#include "sdswire/json_frame.h"

namespace {

const std::string kRequest = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})";
const std::string kReply = R"({"_DATA":"1.0.0","_ERROR":"SUCCESS","_SDSGUID":"{guid}"})";

sockaddr_un AbstractAddress(const std::string& name, socklen_t* length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// Eight threads in accept on one listener; each reads one request to its end, answers and
// closes. Lives for the whole run.
class InstantPeer {
 public:
  InstantPeer() : name_("dvk-bench-" + std::to_string(::getpid())) {
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length;
    const sockaddr_un address = AbstractAddress(name_, &length);
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(listen_fd_, 128) != 0) {
      throw std::runtime_error("cannot listen");
    }
    for (int i = 0; i < 8; ++i) std::thread([this] { Serve(); }).detach();
  }
  const std::string& name() const { return name_; }

 private:
  void Serve() {
    pthread_setname_np(pthread_self(), "bench-peer");  // apart from the clients in profiles
    char buffer[4096];
    for (;;) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      sdswire::JsonFrameScanner scanner;
      while (scanner.status() == sdswire::JsonFrameScanner::Status::kIncomplete) {
        const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
        if (count <= 0) break;
        scanner.Feed(std::string_view(buffer, static_cast<std::size_t>(count)));
      }
      (void)!::send(fd, kReply.data(), kReply.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  std::string name_;
  int listen_fd_ = -1;
};

InstantPeer& Peer() {
  static InstantPeer* peer = new InstantPeer();
  return *peer;
}

void BM_SocketGetVersionThroughLibrary(benchmark::State& state) {
  // One thread sets the name before the threads start their loops together.
  if (state.thread_index() == 0) {
    DRVL_SDS::link::SetPipeNameForTesting("\\\\.\\pipe\\" + Peer().name());
  }
  DRVL_SDS::DvAppInfoDbV1* db = CreateSecureDataStorageHandle("DvAppInfoDbV1");
  std::string client, service, guid;
  for (auto _ : state) {
    if (!db->GetVersion(client, service, guid)) state.SkipWithError("exchange failed");
  }
  ReleaseSecureDataStorageHandle(db);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketGetVersionThroughLibrary)->Threads(1)->Threads(8)->UseRealTime();

// The library's transport alone, without the JSON work above it: what the link itself costs
// beside the bare loop (its one extra call is the peer's credentials).
void BM_SocketTransportOnly(benchmark::State& state) {
  // One thread sets the name before the threads start their loops together.
  if (state.thread_index() == 0) {
    DRVL_SDS::link::SetPipeNameForTesting("\\\\.\\pipe\\" + Peer().name());
  }
  for (auto _ : state) {
    std::string reply;
    if (!DRVL_SDS::link::DefaultTransport().Transact(kRequest, reply)) {
      state.SkipWithError("exchange failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketTransportOnly)->Threads(1)->Threads(8)->UseRealTime();

void BM_SocketBareConnectWriteReadClose(benchmark::State& state) {
  socklen_t length;
  const sockaddr_un address = AbstractAddress(Peer().name(), &length);
  char buffer[4096];
  for (auto _ : state) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(kRequest.size()) ||
        ::recv(fd, buffer, sizeof(buffer), 0) <= 0) {
      state.SkipWithError("exchange failed");
    }
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketBareConnectWriteReadClose)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
