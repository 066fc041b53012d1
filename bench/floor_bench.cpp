// The round trip, the writes and the queries as ratios to a floor measured in the same run,
// against the real service on a private endpoint: each benchmark alternates what it
// compares in short phases, so that the machine's drift falls on both sides alike.
//
//   getversion_per_bare           GetVersion through the library / the bare
//                                 connect-write-read-close loop with the same bytes against
//                                 the same service (throughputs; Arg: client threads)
//   service_per_trivial           that bare loop against the service / against a server
//                                 that only answers (the service's own share of the floor)
//   getversion_per_trivial        GetVersion / that bare loop against the server that only
//                                 answers
//   getversion_per_redis          GetVersion / a redis-server's PING with a new connection
//                                 per request, as redis-benchmark -k 0 makes it (1 thread;
//                                 over a Unix socket and over TCP on 127.0.0.1)
//   redis_per_bare                that PING loop / the bare loop against the service
//   redis_blocking_per_bare       the PING made as the bare loop makes its request / the
//                                 bare loop (the two servers behind the same client)
//   addasset_time_per_getversion  AddAsset / GetVersion, 1 thread (times)
//   sqlitewrite_time_per_getversion  the bare write of the same asset in this process /
//                                 GetVersion: SQLite alone, the item and its three index
//                                 entries in one transaction, with the store's schema and
//                                 settings, in the folder (and file system) of the store
//   addasset_time_per_floor       AddAsset / (GetVersion + that bare write): what AddAsset
//                                 pays above a round trip and the write itself
//   addasset_8_per_1              AddAsset with 8 threads / with 1 (throughputs)
//   setassetstate_time_per_getversion
//   listassets_time_per_getversion  ListAssets of 100 of 10,000 assets (one type, one state)
//   find_time_per_getversion      an indexed FIND of 100 of 100,000 items
//   wake_long_per_short           a one-byte round trip to a thread that slept 200 us / to
//                                 one that slept 5 us
//   wake_penalty_per_getversion   what the longer sleep adds to that round trip / GetVersion
//                                 (an exchange pays it for each side that waited long)
//
// Run: build/release/bench/DvKelvaneFloorBench, or scripts/bench-floor.sh for the median and
// spread of several runs. DVK_FLOOR_PHASE_MS (default 250) and DVK_FLOOR_ROUNDS (default 4)
// set the length of one phase and the number of alternations. A run still going after
// DVK_FLOOR_LIMIT_S seconds (default 900; a whole run takes about a minute here) is ended,
// its services with it.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DvKelvaneSvcInt.h"
#include "link/pipe_transport.h"
#include "live_service.h"
#include "redis_server.h"
#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "store/item_store.h"
#include "store/store_schema.h"

namespace {

using Clock = std::chrono::steady_clock;

long EnvOr(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atol(text) : fallback;
}

// Ends the run, with a line on the standard error, once it has taken longer than its limit:
// a service that stopped answering would otherwise hold it for good.
const struct RunLimit {
  RunLimit() {
    const long seconds = EnvOr("DVK_FLOOR_LIMIT_S", 900);
    std::thread([seconds] {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      std::fprintf(stderr, "DvKelvaneFloorBench: still running after %ld s; ended\n", seconds);
      std::_Exit(2);
    }).detach();
  }
} run_limit;

// One side of a comparison: an operation run by a number of threads, each call given a
// number unique in the run. Before the phase starts, prepare points the library where the
// operation goes.
struct Phase {
  int threads = 1;
  std::function<void()> prepare;
  std::function<bool(long n)> operation;
};

struct Tally {
  double operations = 0;
  double seconds = 0;
  long failed = 0;
  double rate() const { return operations / seconds; }
};

void RunPhase(const Phase& phase, Clock::duration length, std::atomic<long>& next, Tally& tally) {
  if (phase.prepare) phase.prepare();
  std::atomic<long> done{0};
  std::atomic<long> failed{0};
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + length;
  std::vector<std::thread> threads;
  for (int i = 0; i < phase.threads; ++i) {
    threads.emplace_back([&] {
      long mine = 0;
      while (Clock::now() < end) {
        if (!phase.operation(next++)) ++failed;
        ++mine;
      }
      done += mine;
    });
  }
  for (std::thread& thread : threads) thread.join();
  tally.seconds += std::chrono::duration<double>(Clock::now() - start).count();
  tally.operations += static_cast<double>(done.load());
  tally.failed += failed.load();
}

// Runs the phases in turn, the order reversed every other round, and gives each one's
// totals.
std::vector<Tally> Alternate(const std::vector<Phase>& phases) {
  const auto length = std::chrono::milliseconds(EnvOr("DVK_FLOOR_PHASE_MS", 250));
  const long rounds = EnvOr("DVK_FLOOR_ROUNDS", 4);
  std::vector<Tally> tallies(phases.size());
  static std::atomic<long> next{0};
  for (long round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < phases.size(); ++i) {
      const std::size_t at = round % 2 == 0 ? i : phases.size() - 1 - i;
      RunPhase(phases[at], length, next, tallies[at]);
    }
  }
  return tallies;
}

long Failed(const std::vector<Tally>& tallies) {
  long failed = 0;
  for (const Tally& tally : tallies) failed += tally.failed;
  return failed;
}

DRVL_SDS::DvAppInfoDbV1& Handle() {
  static DRVL_SDS::DvAppInfoDbV1* handle = CreateSecureDataStorageHandle("DvAppInfoDbV1");
  return *handle;
}

void PointAt(const bench::LiveService& service) {
  DRVL_SDS::link::SetPipeNameForTesting(service.pipe_name());
}

// GetVersion through the library against service, by threads threads.
Phase GetVersionPhase(const bench::LiveService& service, int threads) {
  return Phase{threads, [&service] { PointAt(service); },
               [](long) {
                 std::string client, version, guid;
                 return Handle().GetVersion(client, version, guid);
               }};
}

// A server that only answers: threads in accept(), one read, one fixed reply, close.
class TrivialServer {
 public:
  explicit TrivialServer(int threads)
      : name_(bench::UniqueName("trivial" + std::to_string(threads))) {
    socklen_t length = 0;
    const sockaddr_un address = bench::AbstractAddress(name_, &length);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bind(listener_, reinterpret_cast<const sockaddr*>(&address), length);
    listen(listener_, SOMAXCONN);
    for (int i = 0; i < threads; ++i) std::thread([this] { Serve(); }).detach();
  }
  const std::string& name() const { return name_; }

 private:
  void Serve() {
    static constexpr char kReply[] =
        R"({"_DATA":"1.0","_ERROR":"SUCCESS","_SDSGUID":"{4804E591-08CC-41C7-808F-22E3D4EB1818}"})";
    char buffer[4096];
    for (;;) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (recv(fd, buffer, sizeof buffer, 0) > 0) {
        send(fd, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
      }
      close(fd);
    }
  }

  std::string name_;
  int listener_ = -1;
};

std::string AssetJson(const std::string& id, const std::string& state, const std::string& upi) {
  return R"({"displayName":"Security update )" + id +
         R"(","files":[{"name":"setup.exe","size":"73400320","type":"exe","url":"https://updates.example.invalid/f/)" +
         id + R"("}],"id":")" + id + R"(","name":"Update )" + id +
         R"(","releaseDate":"2026-11-30","severity":"critical","state":")" + state +
         R"(","type":"5","upi":")" + upi + R"(","updateId":")" + id + R"("})";
}

// Stores count assets of type "5" in 8 threads; state_of and upi_of give each one's.
void FillAssets(dvksvc::ItemStore& store, int count,
                const std::function<std::string(int)>& state_of,
                const std::function<std::string(int)>& upi_of) {
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i; (i = next++) < count;) {
        const std::string id = "u" + std::to_string(i);
        Json::Value value;
        sdswire::ParseJson(AssetJson(id, state_of(i), upi_of(i)), value);
        store.Create("_Asset", "5&" + id, value, sdswire::ToCompactJson(value));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

bench::LiveService& EmptyService() {
  static bench::LiveService service("floor-empty", nullptr, DVKELVANESVC_EXE);
  return service;
}

// 1,000 assets to change, and the indexes of "type", "state" and "upi" that the typed
// operations' queries build, so that a write pays for its index rows.
bench::LiveService& WriteService() {
  static bench::LiveService service(
      "floor-writes",
      [](dvksvc::ItemStore& store) {
        FillAssets(
            store, 1000, [](int) { return "3"; },
            [](int i) { return "A&B&C&" + std::to_string(i); });
      },
      DVKELVANESVC_EXE);
  static const bool indexed = [] {
    PointAt(service);
    std::vector<DRVL_SDS::AssetInfo> assets;
    Handle().ListAssets(assets, "5", "3");
    std::vector<DRVL_SDS::StoreItem> items;
    Handle().QueryItems("_Asset", "", R"({"upi":"A&B&C&1"})", "", items);
    return true;
  }();
  (void)indexed;
  return service;
}

// count assets of type "5", of which every (count / 100)th is in state "3" and holds the
// "upi" "Wanted&P&Q&1"; the others are in states "0" to "2" and "4" to "6".
bench::LiveService& ServiceWithAssets(int count) {
  static std::vector<std::unique_ptr<bench::LiveService>> services;
  for (const auto& service : services) {
    if (service->endpoint() == bench::UniqueName("floor-" + std::to_string(count))) {
      return *service;
    }
  }
  const int step = count / 100;
  services.push_back(std::make_unique<bench::LiveService>(
      "floor-" + std::to_string(count),
      [count, step](dvksvc::ItemStore& store) {
        FillAssets(
            store, count,
            [step](int i) { return i % step == 0 ? "3" : std::to_string((i % 6 + 4) % 7); },
            [step](int i) {
              return i % step == 0 ? "Wanted&P&Q&1" : "Other&P&Q&" + std::to_string(i % 997);
            });
      },
      DVKELVANESVC_EXE));
  return *services.back();
}

void BM_RoundTrip(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  bench::LiveService& service = EmptyService();
  // As many threads in accept as there are clients.
  static TrivialServer trivial_one(1);
  static TrivialServer trivial_eight(8);
  const TrivialServer& trivial = threads == 1 ? trivial_one : trivial_eight;
  const Phase bare{threads, nullptr,
                   [&service](long) { return bench::BareExchange(service.endpoint()); }};
  const Phase bare_trivial{threads, nullptr,
                           [&trivial](long) { return bench::BareExchange(trivial.name()); }};
  for (auto _ : state) {
    const std::vector<Tally> tallies =
        Alternate({bare, GetVersionPhase(service, threads), bare_trivial});
    state.counters["getversion_per_bare"] = tallies[1].rate() / tallies[0].rate();
    state.counters["service_per_trivial"] = tallies[0].rate() / tallies[2].rate();
    state.counters["getversion_per_trivial"] = tallies[1].rate() / tallies[2].rate();
    state.counters["failed"] = static_cast<double>(Failed(tallies));
  }
}
BENCHMARK(BM_RoundTrip)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A thread that answers each byte sent to it with the same byte, over a socket pair: the
// peer of the wake-up benchmark. It sleeps in recv() between bytes.
class EchoThread {
 public:
  EchoThread() {
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_);
    std::thread([fd = ends_[1]] {
      char byte;
      while (recv(fd, &byte, 1, 0) == 1) send(fd, &byte, 1, MSG_NOSIGNAL);
    }).detach();
  }

  // One byte there and back after the echo thread has slept asleep, this thread staying
  // awake meanwhile.
  bool RoundTripAfter(std::chrono::microseconds asleep) const {
    const Clock::time_point until = Clock::now() + asleep;
    while (Clock::now() < until) {
    }
    char byte = 'x';
    return send(ends_[0], &byte, 1, MSG_NOSIGNAL) == 1 && recv(ends_[0], &byte, 1, 0) == 1;
  }

 private:
  int ends_[2] = {-1, -1};
};

// What waking a thread costs after it slept long, against after it slept briefly: the
// price that an exchange pays on this machine when one side waits long for the other, as a
// query's client does for its reply and the service for a client that reads a long reply.
// Each phase's operation is the sleep and one round trip; the sleep is taken off again.
//   wake_long_per_short        round trip after 200 us of sleep / after 5 us
//   wake_penalty_per_getversion  the difference of the two / GetVersion's time
void BM_WakeAfterSleep(benchmark::State& state) {
  using std::chrono::microseconds;
  bench::LiveService& service = EmptyService();
  static const EchoThread echo;
  constexpr microseconds kShort{5};
  constexpr microseconds kLong{200};
  const Phase after_short{1, nullptr, [](long) { return echo.RoundTripAfter(kShort); }};
  const Phase after_long{1, nullptr, [](long) { return echo.RoundTripAfter(kLong); }};
  const auto round_trip = [](const Tally& tally, microseconds asleep) {
    return 1 / tally.rate() - std::chrono::duration<double>(asleep).count();
  };
  for (auto _ : state) {
    const std::vector<Tally> tallies =
        Alternate({after_short, after_long, GetVersionPhase(service, 1)});
    const double short_trip = round_trip(tallies[0], kShort);
    const double long_trip = round_trip(tallies[1], kLong);
    state.counters["wake_long_per_short"] = long_trip / short_trip;
    state.counters["wake_penalty_per_getversion"] = (long_trip - short_trip) * tallies[2].rate();
    state.counters["failed"] = static_cast<double>(Failed(tallies));
  }
}
BENCHMARK(BM_WakeAfterSleep)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// redis_rate is the redis-benchmark PING loop's requests per second, to set beside the
// figure that redis-benchmark itself prints.
void BM_AgainstRedis(benchmark::State& state, bench::RedisTransport transport) {
  bench::LiveService& service = EmptyService();
  const bench::RedisServer redis(transport);
  if (!redis.error().empty()) {
    state.SkipWithError(redis.error().c_str());
    return;
  }
  const Phase bare{1, nullptr,
                   [&service](long) { return bench::BareExchange(service.endpoint()); }};
  const Phase ping{1, nullptr, [&redis](long) { return redis.PingAsRedisBenchmark(); }};
  const Phase ping_blocking{1, nullptr, [&redis](long) { return redis.PingBlocking(); }};
  for (auto _ : state) {
    const std::vector<Tally> tallies =
        Alternate({bare, GetVersionPhase(service, 1), ping, ping_blocking});
    state.counters["getversion_per_redis"] = tallies[1].rate() / tallies[2].rate();
    state.counters["redis_per_bare"] = tallies[2].rate() / tallies[0].rate();
    state.counters["redis_blocking_per_bare"] = tallies[3].rate() / tallies[0].rate();
    state.counters["redis_rate"] = tallies[2].rate();
    state.counters["failed"] = static_cast<double>(Failed(tallies));
  }
}
BENCHMARK_CAPTURE(BM_AgainstRedis, unix, bench::RedisTransport::kUnix)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_AgainstRedis, tcp, bench::RedisTransport::kTcp)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

Phase AddAssetPhase(int threads) {
  return Phase{
      threads, [] { PointAt(WriteService()); },
      [](long n) {
        const std::string id = "a" + std::to_string(n);
        return Handle().AddAsset(DRVL_SDS::AssetInfo{id, "5", "3", AssetJson(id, "3", "A&B&C&D")});
      }};
}

// The write that AddAsset ends in, done bare in this process: the stored text of the asset
// and its entries of "type", "state" and "upi" inserted in one transaction and committed,
// with the store's schema and connection settings, into a database beside the service's
// store. No checkpoint runs inside a phase: before each one the log is copied back and cut
// off, outside the time measured.
class BareAssetWrite {
 public:
  explicit BareAssetWrite(const bench::LiveService& service)
      : path_(service.store_file() + "-bare.db"), db_(path_) {
    dvksvc::PrepareSchema(db_, path_);
    dvksvc::ConfigureConnection(db_, false);
    dvksvc::ConfigureWriter(db_);
    db_.Exec("PRAGMA wal_autocheckpoint=0");
  }

  Phase AsPhase() {
    return Phase{1, [this] { db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)"); },
                 [this](long n) { return Write(n); }};
  }

 private:
  bool Write(long n) {
    static constexpr std::pair<const char*, const char*> kEntries[] = {
        {"type", R"("5")"}, {"state", R"("3")"}, {"upi", R"("A&B&C&D")"}};
    const std::string id = "a" + std::to_string(n);
    const std::string key = "5&" + id;
    dvksvc::WriteTransaction transaction(db_);
    {
      dvksvc::StatementUse insert(db_.Prepared(kInsertItem));
      insert->BindBlob(1, kCollection).BindBlob(2, key);
      insert->BindBlob(3, AssetJson(id, "3", "A&B&C&D")).Run();
    }
    dvksvc::StatementUse insert(db_.Prepared(kInsertEntry));
    for (const auto& [path, value] : kEntries) {
      insert->BindBlob(1, kCollection).BindBlob(2, path).BindBlob(3, value).BindBlob(4, key);
      insert->Run();
      insert->Reset();
    }
    transaction.Commit();
    return true;
  }

  static constexpr char kCollection[] = "_Asset";
  static constexpr char kInsertItem[] = "INSERT INTO items(coll, key, value) VALUES(?1, ?2, ?3)";
  static constexpr char kInsertEntry[] =
      "INSERT INTO member_index(coll, path, value, key) VALUES(?1, ?2, ?3, ?4)";
  std::string path_;
  dvksvc::Connection db_;
};

void BM_AddAsset(benchmark::State& state) {
  bench::LiveService& service = WriteService();
  static BareAssetWrite bare(service);
  for (auto _ : state) {
    const std::vector<Tally> tallies = Alternate(
        {AddAssetPhase(1), GetVersionPhase(service, 1), AddAssetPhase(8), bare.AsPhase()});
    state.counters["addasset_time_per_getversion"] = tallies[1].rate() / tallies[0].rate();
    state.counters["sqlitewrite_time_per_getversion"] = tallies[1].rate() / tallies[3].rate();
    state.counters["addasset_time_per_floor"] =
        (1 / tallies[0].rate()) / (1 / tallies[1].rate() + 1 / tallies[3].rate());
    state.counters["addasset_8_per_1"] = tallies[2].rate() / tallies[0].rate();
    state.counters["failed"] = static_cast<double>(Failed(tallies));
  }
}
BENCHMARK(BM_AddAsset)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_SetAssetState(benchmark::State& state) {
  bench::LiveService& service = WriteService();
  const Phase set{1, [&service] { PointAt(service); },
                  [](long n) {
                    return Handle().SetAssetState("5", "u" + std::to_string(n % 1000),
                                                  std::to_string(n % 7));
                  }};
  for (auto _ : state) {
    const std::vector<Tally> tallies = Alternate({set, GetVersionPhase(service, 1)});
    state.counters["setassetstate_time_per_getversion"] = tallies[1].rate() / tallies[0].rate();
    state.counters["failed"] = static_cast<double>(Failed(tallies));
  }
}
BENCHMARK(BM_SetAssetState)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The query phases count a reply without the 100 items wanted as failed.
void BM_ListAssets(benchmark::State& state) {
  bench::LiveService& service = ServiceWithAssets(10000);
  const Phase list{1, [&service] { PointAt(service); },
                   [](long) {
                     std::vector<DRVL_SDS::AssetInfo> assets;
                     return Handle().ListAssets(assets, "5", "3") && assets.size() == 100;
                   }};
  list.prepare();
  list.operation(0);  // names the members: the second query builds their indexes
  list.operation(0);
  for (auto _ : state) {
    const std::vector<Tally> tallies = Alternate({list, GetVersionPhase(service, 1)});
    state.counters["listassets_time_per_getversion"] = tallies[1].rate() / tallies[0].rate();
    state.counters["failed"] = static_cast<double>(Failed(tallies));
  }
}
BENCHMARK(BM_ListAssets)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_IndexedFind(benchmark::State& state) {
  bench::LiveService& service = ServiceWithAssets(100000);
  const Phase find{1, [&service] { PointAt(service); },
                   [](long) {
                     std::vector<DRVL_SDS::StoreItem> items;
                     return Handle().QueryItems("_Asset", "", R"({"upi":"Wanted&P&Q&1"})", "",
                                                items) &&
                            items.size() == 100;
                   }};
  find.prepare();
  find.operation(0);  // names "upi": the second query builds its index
  find.operation(0);
  for (auto _ : state) {
    const std::vector<Tally> tallies = Alternate({find, GetVersionPhase(service, 1)});
    state.counters["find_time_per_getversion"] = tallies[1].rate() / tallies[0].rate();
    state.counters["failed"] = static_cast<double>(Failed(tallies));
  }
}
BENCHMARK(BM_IndexedFind)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
