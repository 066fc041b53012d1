// The manager's operations layer against the real DvKelvaneSvc on a store of 100,000
// assets, beside the floor that the library's own calls for the same pages and counts set
// in the same run: what the layer's reading, wire log and paging add.
//
// The service keeps its default endpoint, so the benchmark moves itself into a network
// namespace of its own (root, or user namespaces) and says so when it cannot.
// Run: build/release/bench/DvKelvaneManagerBench
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DvKelvaneSvcInt.h"
#include "dvk_test/private_network.h"
#include "dvk_test/service_process.h"
#include "dvk_test/temp_dir.h"
#include "operations/operations.h"
#include "sdswire/endpoint.h"

namespace {

constexpr int kAssets = 100000;
constexpr int kSeedThreads = 8;

struct Store {
  std::unique_ptr<dvk_test::TempDir> dir;
  std::unique_ptr<dvk_test::ServiceProcess> service;
  DRVL_SDS::DvAppInfoDbV1* db = nullptr;
  std::string error;
};

std::string Document(int i, std::string& key) {
  char id[16];
  std::snprintf(id, sizeof id, "U%06d", i);
  key = std::string("5&") + id;
  return std::string(R"({"id":")") + id + R"(","type":"5","state":")" + std::to_string(i % 4) +
         R"(","upi":"P&Q&R&)" + std::to_string(i % 50) + R"(","name":"Update )" + id +
         R"(","severity":"critical"})";
}

// The service on a store of kAssets assets, made once.
Store& Seeded() {
  static Store store = [] {
    Store made;
    if (!dvk_test::EnterPrivateNetwork()) {
      made.error = "needs a private network namespace: root, or user namespaces";
      return made;
    }
    made.dir = std::make_unique<dvk_test::TempDir>();
    const std::string folder = made.dir->path().string();
    made.service = std::make_unique<dvk_test::ServiceProcess>(
        folder + "/store.db", sdswire::kEndpointName, folder + "/service.log");
    made.db = CreateSecureDataStorageHandle("DvAppInfoDbV1");
    if (!made.service->serving() || made.db == nullptr) {
      made.error = "the service did not start";
      return made;
    }
    std::atomic<int> next{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kSeedThreads; ++t) {
      threads.emplace_back([&] {
        std::string key;
        for (int i = next++; i < kAssets; i = next++) {
          const std::string value = Document(i, key);
          if (!made.db->CreateItem("_Asset", key, value)) ++refused;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    if (refused > 0) made.error = "seeding was refused";
    return made;
  }();
  return store;
}

// Floor: the library's QueryItems for the same pages, without reading the documents.
void BM_AllPagesByTheLibrary(benchmark::State& state) {
  Store& store = Seeded();
  if (!store.error.empty()) return state.SkipWithError(store.error.c_str());
  std::size_t items = 0;
  for (auto _ : state) {
    items = 0;
    std::string after;
    for (;;) {
      std::vector<DRVL_SDS::StoreItem> page;
      std::string query = R"({"type":"","$limit":10000)";
      if (!after.empty()) query += R"(,"$after":")" + after + "\"";
      query += "}";
      if (!store.db->QueryItems("_Asset", "", query, "", page)) {
        return state.SkipWithError("QueryItems failed");
      }
      if (page.empty()) break;
      items += page.size();
      after = page.back().key;
    }
  }
  state.counters["assets"] = static_cast<double>(items);
}
BENCHMARK(BM_AllPagesByTheLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListAssetsByTheOperations(benchmark::State& state) {
  Store& store = Seeded();
  if (!store.error.empty()) return state.SkipWithError(store.error.c_str());
  std::ostringstream warnings;
  dvkelvane::operations::Operations ops("", warnings);
  std::size_t items = 0;
  for (auto _ : state) {
    const auto listed = ops.ListAssets({});
    if (!listed.ok) return state.SkipWithError(listed.failure.Reason().c_str());
    items = listed.value.size();
  }
  state.counters["assets"] = static_cast<double>(items);
}
BENCHMARK(BM_ListAssetsByTheOperations)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: one count of every asset.
void BM_OneCountByTheLibrary(benchmark::State& state) {
  Store& store = Seeded();
  if (!store.error.empty()) return state.SkipWithError(store.error.c_str());
  for (auto _ : state) {
    std::vector<DRVL_SDS::StoreItem> count;
    if (!store.db->QueryItems("_Asset", "", R"({"type":"","$count":true})", "", count)) {
      return state.SkipWithError("QueryItems failed");
    }
  }
}
BENCHMARK(BM_OneCountByTheLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page's first screen: totals by state and type, products, updates per product.
void BM_OverviewByTheOperations(benchmark::State& state) {
  Store& store = Seeded();
  if (!store.error.empty()) return state.SkipWithError(store.error.c_str());
  std::ostringstream warnings;
  dvkelvane::operations::Operations ops("", warnings);
  for (auto _ : state) {
    const auto overview = ops.GetOverview();
    if (!overview.ok) return state.SkipWithError(overview.failure.Reason().c_str());
  }
}
BENCHMARK(BM_OverviewByTheOperations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
