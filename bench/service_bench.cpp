// The storage service end to end: the library over the real socket against the real
// DvKelvaneSvc, beside the floor that a bare connect-write-read-close loop against a
// trivial server sets in the same run.
//
// Run: build/release/bench/DvKelvaneServiceBench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DvKelvaneSvcInt.h"
#include "get_version_times.h"
#include "link/pipe_transport.h"
#include "live_service.h"
#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "store/item_store.h"

namespace {

using bench::BareExchange;
using bench::UniqueName;

sockaddr_un Address(const std::string& name, socklen_t* length) {
  return bench::AbstractAddress(name, length);
}

// The service built beside this benchmark.
class LiveService : public bench::LiveService {
 public:
  LiveService(const std::string& what, const std::function<void(dvksvc::ItemStore&)>& fill)
      : bench::LiveService(what, fill, DVKELVANESVC_EXE) {}
};

constexpr char kVersionReply[] =
    R"({"_DATA":"1.0","_ERROR":"SUCCESS","_SDSGUID":"{4804E591-08CC-41C7-808F-22E3D4EB1818}"})";

// A server that does nothing but answer: threads waiting in accept(), one read, one fixed
// reply, close.
class TrivialServer {
 public:
  TrivialServer(const std::string& name, int threads) : name_(name) {
    socklen_t length = 0;
    const sockaddr_un address = Address(name, &length);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bind(listener_, reinterpret_cast<const sockaddr*>(&address), length);
    listen(listener_, SOMAXCONN);
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this] {
        char buffer[4096];
        for (;;) {
          const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
          if (fd < 0 || stop_) {
            if (fd >= 0) close(fd);
            return;
          }
          if (recv(fd, buffer, sizeof buffer, 0) > 0) {
            send(fd, kVersionReply, sizeof kVersionReply - 1, MSG_NOSIGNAL);
          }
          close(fd);
        }
      });
    }
  }
  ~TrivialServer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    for (std::thread& thread : threads_) thread.join();
    close(listener_);
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

DRVL_SDS::DvAppInfoDbV1* Handle() {
  static DRVL_SDS::DvAppInfoDbV1* handle = CreateSecureDataStorageHandle("DvAppInfoDbV1");
  return handle;
}

// Points the library at service for the rest of the run. Every thread of a benchmark calls
// it before the threads start their loops together, so the name is set by one thread, once
// per service: the pipe name may not change while exchanges run.
LiveService& Use(LiveService& service) {
  static std::mutex mutex;
  static std::string current;
  std::lock_guard<std::mutex> lock(mutex);
  if (current != service.pipe_name()) {
    current = service.pipe_name();
    DRVL_SDS::link::SetPipeNameForTesting(current);
  }
  return service;
}

LiveService& EmptyService() {
  static LiveService service("empty", nullptr);
  return Use(service);
}

// group is an object: a query on it is always answered from the documents.
std::string AssetDocument(const std::string& id, const std::string& upi) {
  return R"({"displayName":"Security update )" + id + R"(","group":{"of":")" + upi +
         R"("},"files":[{"name":"setup.exe","size":"73400320","type":"exe","url":"https://updates.example.invalid/f/)" +
         id + R"("}],"id":")" + id + R"(","name":"Update )" + id +
         R"(","releaseDate":"2026-11-30","severity":"critical","state":"3","type":"5","upi":")" +
         upi + R"(","updateId":")" + id + R"("})";
}

// A collection of count assets, of which 100 belong to the product "Wanted&P&Q&1".
LiveService& ServiceWithAssets(int count) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<LiveService>> services;
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<LiveService>& slot = services[count];
  if (!slot) {
    slot = std::make_unique<LiveService>(
        "assets" + std::to_string(count), [count](dvksvc::ItemStore& store) {
          for (int i = 0; i < count; ++i) {
            const std::string id = "u" + std::to_string(i);
            const std::string upi =
                i % (count / 100) == 0 ? "Wanted&P&Q&1" : "Other&P&Q&" + std::to_string(i % 997);
            Json::Value value;
            sdswire::ParseJson(AssetDocument(id, upi), value);
            store.Create("_Asset", "5&" + id, value, sdswire::ToCompactJson(value));
          }
        });
  }
  return Use(*slot);
}

void BM_BareConnectLoop(benchmark::State& state) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<TrivialServer>> servers;
  TrivialServer* server = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<TrivialServer>& slot = servers[state.threads()];
    if (!slot) {
      slot = std::make_unique<TrivialServer>(UniqueName("bare" + std::to_string(state.threads())),
                                             state.threads());
    }
    server = slot.get();
  }
  for (auto _ : state) {
    if (!BareExchange(server->name())) state.SkipWithError("bare exchange failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareConnectLoop)->Threads(1)->Threads(8)->UseRealTime();

void BM_GetVersion(benchmark::State& state) {
  EmptyService();
  std::string client, service, guid;
  for (auto _ : state) {
    if (!Handle()->GetVersion(client, service, guid)) state.SkipWithError("GetVersion failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetVersion)->Threads(1)->Threads(8)->UseRealTime();

// The same bare client loop against the real service: the service's own share of the cost.
void BM_BareClientAgainstService(benchmark::State& state) {
  const std::string pipe = EmptyService().pipe_name();
  const std::string name = pipe.substr(std::string("\\\\.\\pipe\\").size());
  for (auto _ : state) {
    if (!BareExchange(name)) state.SkipWithError("bare exchange failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareClientAgainstService)->Threads(1)->Threads(8)->UseRealTime();

// Into "_Asset" once the typed operations' queries indexed "type", "state" and "upi".
void BM_CreateItem(benchmark::State& state) {
  EmptyService();
  if (state.thread_index() == 0) {
    std::vector<DRVL_SDS::AssetInfo> assets;
    Handle()->ListAssets(assets, "5", "3");
    std::vector<DRVL_SDS::UpdateDetail> details;
    Handle()->GetUpdateDetails(u"A", u"B", u"C", u"D", 1, details);
  }
  static std::atomic<long> next{0};
  for (auto _ : state) {
    const std::string id = "c" + std::to_string(next++);
    if (!Handle()->CreateItem("_Asset", "5&" + id, AssetDocument(id, "A&B&C&D"))) {
      state.SkipWithError("CreateItem failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateItem)->Threads(1)->Threads(8)->UseRealTime();

void BM_SetAssetState(benchmark::State& state) {
  ServiceWithAssets(1000);
  long i = state.thread_index() * 97;
  for (auto _ : state) {
    const std::string id = "u" + std::to_string(i % 1000);
    if (!Handle()->SetAssetState("5", id, std::to_string(i))) state.SkipWithError("failed");
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetAssetState)->Threads(1)->Threads(8)->UseRealTime();

// FIND by an indexed member value that 100 items hold, in collections of 1,000 and 100,000.
void BM_FindByMemberValue(benchmark::State& state) {
  ServiceWithAssets(static_cast<int>(state.range(0)));
  std::size_t found = 0;
  {
    // The first query names "upi", the second builds its index (BM_FirstFindsBuildIndex in
    // store_bench.cpp measures that), so that no build falls inside the timed loop.
    std::vector<DRVL_SDS::StoreItem> items;
    Handle()->QueryItems("_Asset", "", R"({"upi":"Wanted&P&Q&1"})", "", items);
    Handle()->QueryItems("_Asset", "", R"({"upi":"Wanted&P&Q&1"})", "", items);
  }
  for (auto _ : state) {
    std::vector<DRVL_SDS::StoreItem> items;
    if (!Handle()->QueryItems("_Asset", "", R"({"upi":"Wanted&P&Q&1"})", "", items)) {
      state.SkipWithError("QueryItems failed");
    }
    found = items.size();
  }
  state.counters["items"] = static_cast<double>(found);
}
BENCHMARK(BM_FindByMemberValue)->Arg(1000)->Arg(100000)->UseRealTime();

// The same by a member that no index can hold (an object): every document is read.
void BM_FindByUnindexedMember(benchmark::State& state) {
  ServiceWithAssets(static_cast<int>(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<DRVL_SDS::StoreItem> items;
    if (!Handle()->QueryItems("_Asset", "", R"({"group":{"of":"Wanted&P&Q&1"}})", "", items)) {
      state.SkipWithError("QueryItems failed");
    }
    found = items.size();
  }
  state.counters["items"] = static_cast<double>(found);
}
BENCHMARK(BM_FindByUnindexedMember)->Arg(1000)->Arg(100000)->UseRealTime();

void BM_GetAsset(benchmark::State& state) {
  ServiceWithAssets(static_cast<int>(state.range(0)));
  long i = 0;
  for (auto _ : state) {
    DRVL_SDS::AssetInfo asset;
    if (!Handle()->GetAsset("5", "u" + std::to_string(i++ % state.range(0)), asset)) {
      state.SkipWithError("GetAsset failed");
    }
  }
}
BENCHMARK(BM_GetAsset)->Arg(1000)->Arg(100000)->UseRealTime();

// 16 threads of mixed requests, 110,000 per run: the service's resident memory when the run
// starts and when it ends. Run with --benchmark_repetitions=N to see it stay level: the
// first run from a cold service also shows its caches filling.
void BM_MemoryUnderMixedLoad(benchmark::State& state) {
  LiveService& service = ServiceWithAssets(1000);
  static std::atomic<long> next{0};
  const long at_start = state.thread_index() == 0 ? service.ResidentKiB() : 0;
  for (auto _ : state) {
    const long n = next++;
    const std::string id = "m" + std::to_string(n);
    switch (n % 4) {
      case 0:
        Handle()->CreateItem("_Mixed", id, AssetDocument(id, "A&B&C&D"));
        break;
      case 1:
        Handle()->SetAssetState("5", "u" + std::to_string(n % 1000), "7");
        break;
      case 2: {
        DRVL_SDS::AssetInfo asset;
        Handle()->GetAsset("5", "u" + std::to_string(n % 1000), asset);
        break;
      }
      default: {
        std::vector<DRVL_SDS::StoreItem> items;
        Handle()->QueryItems("_Asset", "", R"({"upi":"Wanted&P&Q&1"})", "", items);
      }
    }
  }
  if (state.thread_index() == 0) {
    state.counters["rss_start_KiB"] = static_cast<double>(at_start);
    state.counters["rss_end_KiB"] = static_cast<double>(service.ResidentKiB());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoryUnderMixedLoad)->Threads(16)->Iterations(110000 / 16)->UseRealTime();

int ConnectTo(const std::string& name) {
  socklen_t length = 0;
  const sockaddr_un address = Address(name, &length);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Connections that any local user may open and leave: silent ones, or ones that send half a
// request and then one byte a second. The service answers each at its deadline and closes
// it; the crowd opens another in its place, so that its size holds.
class Crowd {
 public:
  Crowd(const std::string& name, int size, bool dripping)
      : name_(name), dripping_(dripping), fds_(static_cast<std::size_t>(size), -1) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    for (int& fd : fds_) fd = Open();
    thread_ = std::thread([this] { Keep(); });
  }
  ~Crowd() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  int open_count() const {
    return static_cast<int>(
        std::count_if(fds_.begin(), fds_.end(), [](int fd) { return fd >= 0; }));
  }

 private:
  int Open() const {
    const int fd = ConnectTo(name_);
    if (fd >= 0 && dripping_) send(fd, "{", 1, MSG_NOSIGNAL);
    return fd;
  }
  void Keep() {
    auto next_drip = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::vector<pollfd> polled(fds_.size());
    while (!stop_) {
      for (std::size_t i = 0; i < fds_.size(); ++i) polled[i] = pollfd{fds_[i], POLLIN, 0};
      poll(polled.data(), polled.size(), 100);
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i] >= 0 && polled[i].revents == 0) continue;
        if (fds_[i] >= 0) close(fds_[i]);  // answered at its deadline, or gone
        fds_[i] = Open();
      }
      if (dripping_ && std::chrono::steady_clock::now() >= next_drip) {
        for (int fd : fds_) {
          if (fd >= 0) send(fd, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        next_drip += std::chrono::seconds(1);
      }
    }
  }

  const std::string name_;
  const bool dripping_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// GetVersion through the library beside a crowd of range(0) connections (range(1): 0
// silent, 1 sending a byte a second): the 50th and 99th percentile of its time.
void BM_GetVersionBesideACrowd(benchmark::State& state) {
  static LiveService service("crowd", nullptr);
  Use(service);
  Crowd crowd(service.endpoint(), static_cast<int>(state.range(0)), state.range(1) != 0);
  const GetVersionTimes times = TimeGetVersions(state, *Handle());
  state.counters["p50_us"] = times.p50_us;
  state.counters["p99_us"] = times.p99_us;
  state.counters["failed"] = static_cast<double>(times.failed);
  state.counters["crowd_open"] = crowd.open_count();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetVersionBesideACrowd)
    ->Args({0, 0})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Iterations(200000)  // over 10 s: the crowd's deadlines pass and it opens anew
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Eight requests of 60 MB at once against a fresh service: its peak resident memory.
void BM_EightLargeRequestsAtOnce(benchmark::State& state) {
  static std::unique_ptr<LiveService> service;
  static std::atomic<int> too_large{0};
  if (state.thread_index() == 0) service = std::make_unique<LiveService>("large", nullptr);
  std::string request = R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1","_COLLECTION":"c","_KEY":")" +
                        std::to_string(state.thread_index()) + R"(","_VALUE":"\")";
  request.append(60u << 20, 'x');
  request += R"(\""})";
  for (auto _ : state) {
    const int fd = ConnectTo(service->endpoint());
    for (std::size_t sent = 0; fd >= 0 && sent < request.size();) {
      const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      reply.append(buffer, static_cast<std::size_t>(n));
    }
    if (fd >= 0) close(fd);
    if (reply.find("TOO_LARGE") != std::string::npos) {
      ++too_large;
    } else {
      state.SetLabel("other reply: " + reply.substr(0, 120));
    }
  }
  if (state.thread_index() == 0) {
    state.counters["peak_rss_KiB"] = static_cast<double>(service->PeakResidentKiB());
    state.counters["too_large"] = too_large.load();
  }
}
BENCHMARK(BM_EightLargeRequestsAtOnce)->Threads(8)->Iterations(1)->UseRealTime();

long FileKiB(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<long>(size / 1024);
}

// 32 threads of mixed requests for two minutes (writes, state changes, reads, queries): the
// largest the write-ahead log grew, sampled every 20 ms, and its size at the end, beside
// the database file. The log must stay within its bound (64 MiB) however long this runs.
void BM_LogUnderSustainedLoad(benchmark::State& state) {
  static LiveService* service = nullptr;
  static std::atomic<bool> sampling{false};
  static std::atomic<long> peak_log_KiB{0};
  static std::thread sampler;
  static std::atomic<long> next{0};
  // DVK_LOG_BENCH_SECONDS shortens the run for a look.
  const char* seconds = std::getenv("DVK_LOG_BENCH_SECONDS");
  const auto kDuration = std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 120);
  if (state.thread_index() == 0) {
    static LiveService own("log", [](dvksvc::ItemStore& store) {
      for (int i = 0; i < 1000; ++i) {
        const std::string id = "u" + std::to_string(i);
        Json::Value value;
        sdswire::ParseJson(AssetDocument(id, "Wanted&P&Q&" + std::to_string(i % 10)), value);
        store.Create("_Asset", "5&" + id, value, sdswire::ToCompactJson(value));
      }
    });
    service = &Use(own);
    sampling = true;
    sampler = std::thread([] {
      const std::string log = service->store_file() + "-wal";
      while (sampling) {
        long now = FileKiB(log);
        long seen = peak_log_KiB.load();
        while (now > seen && !peak_log_KiB.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  long operations = 0;
  long failed = 0;
  for (auto _ : state) {
    const auto end = std::chrono::steady_clock::now() + kDuration;
    while (std::chrono::steady_clock::now() < end) {
      const long n = next++;
      const std::string id = "m" + std::to_string(n);
      bool done = false;
      switch (n % 4) {
        case 0:
          done = Handle()->CreateItem("_Asset", "5&" + id, AssetDocument(id, "A&B&C&D"));
          break;
        case 1:
          done =
              Handle()->SetAssetState("5", "u" + std::to_string(n % 1000), std::to_string(n % 7));
          break;
        case 2: {
          DRVL_SDS::AssetInfo asset;
          done = Handle()->GetAsset("5", "u" + std::to_string(n % 1000), asset);
          break;
        }
        default: {
          std::vector<DRVL_SDS::UpdateDetail> details;
          const DRVL_SDS::DvWString part4(1, static_cast<DRVL_SDS::DvWChar>(u'0' + n % 10));
          done = Handle()->GetUpdateDetails(u"Wanted", u"P", u"Q", part4.c_str(), 1, details);
        }
      }
      if (!done) ++failed;
      ++operations;
    }
  }
  // Summed over the threads.
  state.counters["operations"] = static_cast<double>(operations);
  state.counters["failed"] = static_cast<double>(failed);
  if (state.thread_index() == 0) {
    sampling = false;
    sampler.join();
    state.counters["log_peak_MiB"] = static_cast<double>(peak_log_KiB.load()) / 1024;
    state.counters["log_end_MiB"] =
        static_cast<double>(FileKiB(service->store_file() + "-wal")) / 1024;
    state.counters["db_MiB"] = static_cast<double>(FileKiB(service->store_file())) / 1024;
  }
}
BENCHMARK(BM_LogUnderSustainedLoad)->Threads(32)->Iterations(1)->UseRealTime();

}  // namespace
