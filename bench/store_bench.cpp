// The store alone, in process: the share of a write that SQLite and the group commit take,
// without the socket and the protocol around it.
//
// Run: build/release/bench/DvKelvaneStoreBench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "store/item_store.h"
#include "store/query.h"

namespace {

std::string AssetDocument(const std::string& id) {
  return R"({"displayName":"Security update )" + id +
         R"(","files":[{"name":"setup.exe","size":"73400320","type":"exe","url":"https://updates.example.invalid/f/)" +
         id + R"("}],"id":")" + id + R"(","name":"Update )" + id +
         R"(","releaseDate":"2026-11-30","severity":"critical","state":"3","type":"5","upi":"A&B&C&D","updateId":")" +
         id + R"("})";
}

// One store for the whole run, in a folder of its own on the disk of the temporary folder.
dvksvc::ItemStore& Store() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("DvKelvaneStoreBench-" + std::to_string(getpid()));
  static std::unique_ptr<dvksvc::ItemStore> store = [] {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return std::make_unique<dvksvc::ItemStore>(
        dvksvc::StoreOptions{(folder / "store.db").string()});
  }();
  static struct Cleanup {
    ~Cleanup() {
      store.reset();
      std::filesystem::remove_all(folder);
    }
  } cleanup;
  return *store;
}

// range(0) 0: into a collection that nobody queries; 1: into one whose "type", "state" and
// "upi" are indexed, as the typed operations' queries leave "_Asset".
void BM_StoreCreate(benchmark::State& state) {
  dvksvc::ItemStore& store = Store();
  const std::string collection = state.range(0) == 0 ? "_Bench" : "_Asset";
  if (state.range(0) != 0 && state.thread_index() == 0) {
    for (const char* path : {"type", "state", "upi"}) {
      Json::Value wanted;
      wanted[path] = "x";
      dvksvc::Query query;
      dvksvc::Query::FromJson(wanted, query);
      store.Find(collection, query, [](const std::string&, const std::string&) { return true; });
    }
  }
  static std::atomic<long> next{0};
  for (auto _ : state) {
    const std::string id = "c" + std::to_string(next++);
    Json::Value value;
    sdswire::ParseJson(AssetDocument(id), value);
    if (!store.Create(collection, id, value, sdswire::ToCompactJson(value)).ok()) {
      state.SkipWithError("Create failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreCreate)->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

// One UPDATE of range(0) "$pull" operations on an item whose array holds 200,000 strings,
// none of them pulled: the pulls in a row look at the array once, so 999 of them cost about
// what one costs (parsing and writing the item set both).
void BM_UpdatePullsOnLargeArray(benchmark::State& state) {
  dvksvc::ItemStore& store = Store();
  static const bool created = [&store] {
    Json::Value value;
    Json::Value& list = value["l"];
    for (int i = 0; i < 200000; ++i) list.append(std::to_string(i % 10));
    return store.Create("_Large", "array", value, sdswire::ToCompactJson(value)).ok();
  }();
  if (!created) state.SkipWithError("Create failed");
  dvksvc::ItemChange change{"_Large", "array", {}};
  for (int i = 0; i < state.range(0); ++i) {
    dvksvc::FieldOperation pull;
    pull.names = {"l"};
    pull.op = dvksvc::UpdateOperator::kPull;
    pull.new_value = "absent" + std::to_string(i);
    change.operations.push_back(pull);
  }
  const std::vector<dvksvc::ItemChange> changes{change};
  for (auto _ : state) {
    if (!store.Update(changes).ok()) state.SkipWithError("Update failed");
  }
}
BENCHMARK(BM_UpdatePullsOnLargeArray)->Arg(1)->Arg(999)->Unit(benchmark::kMillisecond);

// The first FIND by a member of a collection of range(0) items: the index of that member is
// built, then used. Each iteration starts from a store without indexes.
void BM_FirstFindBuildsIndex(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("DvKelvaneStoreBench-build-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "store.db").string();
  {
    dvksvc::ItemStore store{dvksvc::StoreOptions{path}};
    for (int i = 0; i < count; ++i) {
      const std::string id = "u" + std::to_string(i);
      Json::Value value;
      sdswire::ParseJson(AssetDocument(id), value);
      if (i % (count / 100) == 0) value["upi"] = "Wanted&P&Q&1";
      store.Create("_Asset", "5&" + id, value, sdswire::ToCompactJson(value));
    }
  }
  Json::Value wanted;
  wanted["upi"] = "Wanted&P&Q&1";
  dvksvc::Query query;
  dvksvc::Query::FromJson(wanted, query);
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      dvksvc::Connection db(path);
      db.Exec("DELETE FROM member_index; DELETE FROM indexed_paths");
    }
    auto store = std::make_unique<dvksvc::ItemStore>(dvksvc::StoreOptions{path});
    state.ResumeTiming();
    found = 0;
    store->Find("_Asset", query, [&](const std::string&, const std::string&) {
      ++found;
      return true;
    });
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["items"] = static_cast<double>(found);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FirstFindBuildsIndex)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
