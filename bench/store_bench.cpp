// The store alone, in process: the share of a write that SQLite and the group commit take,
// without the socket and the protocol around it.
//
// Run: build/release/bench/DvKelvaneStoreBench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "protocol/request_handler.h"
#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "sdswire/protocol.h"
#include "store/item_store.h"
#include "store/query.h"
#include "store/store_schema.h"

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
    // A path is indexed at its second query, in a collection that holds items.
    Json::Value first;
    sdswire::ParseJson(AssetDocument("first"), first);
    store.Create(collection, "first", first, sdswire::ToCompactJson(first));
    for (const char* path : {"type", "state", "upi"}) {
      Json::Value wanted;
      wanted[path] = "x";
      dvksvc::Query query;
      dvksvc::Query::FromJson(wanted, query);
      for (int i = 0; i < 2; ++i) {
        store.Find(collection, query, [](const std::string&, const std::string&) { return true; });
      }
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

// The floor of BM_StoreCreate with 1 thread: SQLite alone in a file of the same schema and
// settings, one transaction per item, and no checkpoints at all (the log just grows): the
// cost of the write itself. range(0) 0: the item alone; 1: with the entries of "type",
// "state" and "upi" beside it.
void BM_BareSqliteCreate(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("DvKelvaneBareSqlite-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "store.db").string();
  {
    dvksvc::Connection db(path);
    dvksvc::PrepareSchema(db, path);
    dvksvc::ConfigureConnection(db, false);
    dvksvc::ConfigureWriter(db);
    db.Exec("PRAGMA wal_autocheckpoint=0");
    const std::string collection = "_Asset";
    const std::pair<const char*, const char*> entries[] = {
        {"type", R"("5")"}, {"state", R"("3")"}, {"upi", R"("A&B&C&D")"}};
    long next = 0;
    for (auto _ : state) {
      const std::string id = "c" + std::to_string(next++);
      Json::Value value;
      sdswire::ParseJson(AssetDocument(id), value);
      const std::string compact = sdswire::ToCompactJson(value);
      dvksvc::WriteTransaction transaction(db);
      {
        dvksvc::StatementUse insert(
            db.Prepared("INSERT INTO items(coll, key, value) VALUES(?1, ?2, ?3)"));
        insert->BindBlob(1, collection).BindBlob(2, id).BindBlob(3, compact).Run();
      }
      if (state.range(0) != 0) {
        dvksvc::StatementUse insert(
            db.Prepared("INSERT INTO member_index(coll, path, value, key) VALUES(?1, ?2, ?3, ?4)"));
        for (const auto& [member, text] : entries) {
          insert->BindBlob(1, collection).BindBlob(2, member).BindBlob(3, text);
          insert->BindBlob(4, id).Run();
          insert->Reset();
        }
      }
      transaction.Commit();
    }
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSqliteCreate)->Arg(0)->Arg(1)->UseRealTime();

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

// A store of count assets in a folder of its own, without indexes; its path.
std::string FreshAssetStore(const std::string& name, int count) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("DvKelvaneStoreBench-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "store.db").string();
  { dvksvc::ItemStore create{dvksvc::StoreOptions{path}}; }
  dvksvc::Connection db(path);
  dvksvc::WriteTransaction transaction(db);
  dvksvc::StatementUse insert(db.Prepared("INSERT INTO items(coll, key, value) VALUES(?1,?2,?3)"));
  for (int i = 0; i < count; ++i) {
    const std::string id = "u" + std::to_string(i);
    Json::Value value;
    sdswire::ParseJson(AssetDocument(id), value);
    if (i % (count / 100) == 0) value["upi"] = "Wanted&P&Q&1";
    insert->BindBlob(1, "_Asset").BindBlob(2, "5&" + id).BindBlob(3, sdswire::ToCompactJson(value));
    insert->Run();
    insert->Reset();
  }
  transaction.Commit();
  return path;
}

void RemoveStore(const std::string& path) {
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

dvksvc::Query WantedUpi() {
  Json::Value wanted;
  wanted["upi"] = "Wanted&P&Q&1";
  dvksvc::Query query;
  dvksvc::Query::FromJson(wanted, query);
  return query;
}

std::size_t CountFound(dvksvc::ItemStore& store, const dvksvc::Query& query) {
  std::size_t found = 0;
  store.Find("_Asset", query, [&](const std::string&, const std::string&) {
    ++found;
    return true;
  });
  return found;
}

// The store at path opened with every index dropped, as before its first query.
std::unique_ptr<dvksvc::ItemStore> OpenWithoutIndexes(const std::string& path) {
  {
    dvksvc::Connection db(path);
    db.Exec("DELETE FROM member_index; DELETE FROM indexed_paths");
  }
  return std::make_unique<dvksvc::ItemStore>(dvksvc::StoreOptions{path});
}

// The two first FINDs by a member of a collection of range(0) items: the first reads the
// documents, the second builds the index in steps and reads it. Each iteration starts from
// a store without indexes.
void BM_FirstFindsBuildIndex(benchmark::State& state) {
  const std::string path = FreshAssetStore("build", static_cast<int>(state.range(0)));
  const dvksvc::Query query = WantedUpi();
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = OpenWithoutIndexes(path);
    state.ResumeTiming();
    found = CountFound(*store, query) + CountFound(*store, query);
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["items"] = static_cast<double>(found);
  RemoveStore(path);
}
BENCHMARK(BM_FirstFindsBuildIndex)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// How long one writer, writing without pause, waits per write beside reads of 100,000
// items: range(0) 0 nothing beside it for 500 ms (the floor of the same run), 1 one FIND
// by a new member (it reads the documents), 2 two of them (the second builds the index in
// steps). Counters: the longest wait and the mean, in milliseconds.
void BM_WriterWaitBesideIndexBuild(benchmark::State& state) {
  const std::string path = FreshAssetStore("wait", 100000);
  const int finds = static_cast<int>(state.range(0));
  const dvksvc::Query query = WantedUpi();
  double longest_ms = 0;
  double total_ms = 0;
  std::size_t writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = OpenWithoutIndexes(path);
    state.ResumeTiming();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      for (long n = 0; !stop.load(); ++n) {
        Json::Value value;
        sdswire::ParseJson(AssetDocument("w" + std::to_string(n)), value);
        const auto start = std::chrono::steady_clock::now();
        store->Create("_Asset", "9&w" + std::to_string(n) + "-" + std::to_string(writes), value,
                      sdswire::ToCompactJson(value));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        longest_ms = std::max(longest_ms, ms);
        total_ms += ms;
        ++writes;
      }
    });
    if (finds == 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < finds; ++i) CountFound(*store, query);
    stop = true;
    writer.join();
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["longest_wait_ms"] = longest_ms;
  state.counters["mean_wait_ms"] = writes == 0 ? 0 : total_ms / static_cast<double>(writes);
  RemoveStore(path);
}
BENCHMARK(BM_WriterWaitBesideIndexBuild)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// "$countBy":"state" over 100,000 assets of type "5" with the condition {"type":"5"}:
// range(0) 1 from the index of both paths, 0 from the documents (the floor of the same run:
// what a count cost before the index answered it). Each iteration of 0 drops the indexes
// first, so that the count reads the documents.
void BM_CountByState(benchmark::State& state) {
  static const std::string path = FreshAssetStore("count", 100000);
  const bool indexed = state.range(0) != 0;
  Json::Value document;
  document["type"] = "5";
  document["$countBy"] = "state";
  dvksvc::Query query;
  dvksvc::Query::FromJson(document, query);
  dvksvc::ItemStore store{dvksvc::StoreOptions{path}};
  dvksvc::ValueCounts counts;
  for (int i = 0; i < 2; ++i) store.CountBy("_Asset", query, counts);  // builds both
  for (auto _ : state) {
    if (!indexed) {
      state.PauseTiming();
      store.DropIndex("_Asset", "type");
      store.DropIndex("_Asset", "state");
      state.ResumeTiming();
    }
    counts.clear();
    store.CountBy("_Asset", query, counts);
  }
  state.counters["values"] = static_cast<double>(counts.size());
  state.counters["counted"] = static_cast<double>(counts.begin()->second);
}
BENCHMARK(BM_CountByState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A query of two indexed members, one common and one rare: {"type":"5","upi":...} finds 100
// of 10,000 assets, all of type "5", as ListAssets of one type and one state does.
void BM_StoreFindOfTwoMembers(benchmark::State& state) {
  static const std::string path = FreshAssetStore("two", 10000);
  Json::Value document;
  document["type"] = "5";
  document["upi"] = "Wanted&P&Q&1";
  dvksvc::Query query;
  dvksvc::Query::FromJson(document, query);
  dvksvc::ItemStore store{dvksvc::StoreOptions{path}};
  for (int i = 0; i < 2; ++i) CountFound(store, query);  // builds both indexes
  std::size_t found = 0;
  for (auto _ : state) found = CountFound(store, query);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_StoreFindOfTwoMembers)->Unit(benchmark::kMicrosecond);

// The floor of BM_StoreFindOfTwoMembers: the same 100 assets found by their "upi" alone.
void BM_StoreFindOfOneMember(benchmark::State& state) {
  static const std::string path = FreshAssetStore("one", 10000);
  dvksvc::ItemStore store{dvksvc::StoreOptions{path}};
  const dvksvc::Query query = WantedUpi();
  for (int i = 0; i < 2; ++i) CountFound(store, query);  // builds the index
  std::size_t found = 0;
  for (auto _ : state) found = CountFound(store, query);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_StoreFindOfOneMember)->Unit(benchmark::kMicrosecond);

// The service's whole answer to the FIND of BM_StoreFindOfTwoMembers, as the request handler
// gives it: the request read, the query planned and run, and the reply of 100 items written.
void BM_HandleFindOfTwoMembers(benchmark::State& state) {
  static const std::string path = FreshAssetStore("handle", 10000);
  dvksvc::ItemStore store{dvksvc::StoreOptions{path}};
  const dvksvc::RequestHandler handler(store, "1.0");
  Json::Value request = sdswire::NewRequest(sdswire::kFindCommand);
  request[sdswire::kCollectionMember] = "_Asset";
  request[sdswire::kKeyMember] = "";
  request[sdswire::kQueryMember]["type"] = "5";
  request[sdswire::kQueryMember]["upi"] = "Wanted&P&Q&1";
  const std::string text = sdswire::ToCompactJson(request);
  for (int i = 0; i < 2; ++i) handler.Handle(text);  // builds both indexes
  std::size_t bytes = 0;
  for (auto _ : state) bytes = handler.Handle(text).size();
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HandleFindOfTwoMembers)->Unit(benchmark::kMicrosecond);

}  // namespace
