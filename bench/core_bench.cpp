// The library's own CPU cost per exchange, over an in-process transport that answers at
// once, beside the floor that JsonCpp itself sets for the same reply.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <string>
#include <vector>

#include "DvKelvaneSvcInt.h"
#include "link/transport.h"
#include "sdswire/compact_json.h"
#include "sdswire/compact_scan.h"
#include "sdswire/json_frame.h"
#include "sdswire/json_read.h"

namespace {

class InstantTransport : public DRVL_SDS::link::Transport {
 public:
  explicit InstantTransport(std::string reply)
      : reply_(std::move(reply)), previous_(DRVL_SDS::link::SetTransportForTesting(this)) {}
  ~InstantTransport() override { DRVL_SDS::link::SetTransportForTesting(previous_); }
  bool Transact(const std::string&, std::string& reply) override {
    reply += reply_;
    return true;
  }

 private:
  std::string reply_;
  DRVL_SDS::link::Transport* previous_;
};

// A query's reply of count asset documents as the service sends them (members in the
// writer's order), about 360 bytes each.
std::string AssetQueryReply(int count) {
  std::string reply = R"({"_COLLECTION":"_Asset","_DATA":[)";
  for (int i = 0; i < count; ++i) {
    if (i != 0) reply += ',';
    const std::string id = "update-" + std::to_string(i);
    reply +=
        R"({"_DATA":{"displayName":"Security update )" + id +
        R"( for the product","files":[{"name":"setup-)" + id +
        R"(.exe","size":"73400320","type":"exe","url":"https://updates.example.invalid/files/setup-)" +
        id + R"(.exe"}],"id":")" + id + R"(","name":"Update )" + id +
        R"(","relNotesUrl":"https://updates.example.invalid/notes/)" + id +
        R"(","releaseDate":"2026-11-30","severity":"critical","shortDesc":"Fixes issues in the network stack and the installer.","state":"3","type":"5","updateId":")" +
        id + R"(","upi":"Dravo&Kel&Main&1.2.3"},"_KEY":"5&)" + id + R"("})";
  }
  reply += R"(],"_ERROR":"SUCCESS"})";
  return reply;
}

// About 1 MiB: 3,000 asset documents.
std::string LargeQueryReply() { return AssetQueryReply(3000); }

DRVL_SDS::DvAppInfoDbV1* Handle() {
  static DRVL_SDS::DvAppInfoDbV1* handle = CreateSecureDataStorageHandle("DvAppInfoDbV1");
  return handle;
}

void BM_GetVersion(benchmark::State& state) {
  InstantTransport transport(
      R"({"_DATA":"1.0.0","_ERROR":"SUCCESS","_SDSGUID":"{0F8E3C2A-1B4D-4E5F-9A6B-7C8D9E0F1A2B}"})");
  std::string client, service, guid;
  for (auto _ : state) benchmark::DoNotOptimize(Handle()->GetVersion(client, service, guid));
}
BENCHMARK(BM_GetVersion);

// AddAsset's own work: the stored document made from the record and the CREATE request
// written. range(0) 0: a document as a caller may write it, compact but for the order of its
// members, without the record's texts; 1: the same in compact form, as one read back from
// the store is.
void BM_AddAsset(benchmark::State& state) {
  InstantTransport transport(R"({"_ERROR":"SUCCESS"})");
  const std::string files =
      R"("files":[{"name":"setup.exe","size":"73400320","type":"exe","url":"https://updates.example.invalid/f/u1"}])";
  const std::string document =
      state.range(0) != 0
          ? R"({"displayName":"Security update u1",)" + files +
                R"(,"name":"Update u1","releaseDate":"2026-11-30","severity":"critical","updateId":"u1","upi":"A&B&C&D"})"
          : R"({"name":"Update u1","displayName":"Security update u1","upi":"A&B&C&D","updateId":"u1","severity":"critical","releaseDate":"2026-11-30",)" +
                files + "}";
  const DRVL_SDS::AssetInfo asset{"u1", "5", "3", document};
  for (auto _ : state) benchmark::DoNotOptimize(Handle()->AddAsset(asset));
}
BENCHMARK(BM_AddAsset)->Arg(0)->Arg(1);

void BM_QueryItemsOneItem(benchmark::State& state) {
  InstantTransport transport(
      R"({"_COLLECTION":"_Asset","_DATA":[{"_DATA":{"id":"u1","state":"3","type":"5","upi":"A&B&C&D"},"_KEY":"5&u1"}],"_ERROR":"SUCCESS"})");
  for (auto _ : state) {
    std::vector<DRVL_SDS::StoreItem> items;
    benchmark::DoNotOptimize(Handle()->QueryItems("_Asset", "5&u1", "", "", items));
  }
}
BENCHMARK(BM_QueryItemsOneItem);

void BM_QueryItemsOneMiB(benchmark::State& state) {
  const std::string reply = LargeQueryReply();
  InstantTransport transport(reply);
  for (auto _ : state) {
    std::vector<DRVL_SDS::StoreItem> items;
    benchmark::DoNotOptimize(
        Handle()->QueryItems("_Asset", "", R"({"upi":"Dravo&Kel&Main&1.2.3"})", "", items));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_QueryItemsOneMiB)->Unit(benchmark::kMillisecond);

// The floor: JsonCpp's own parse of the same reply and one FastWriter pass over its items.
void BM_JsonCppFloorOneMiB(benchmark::State& state) {
  const std::string reply = LargeQueryReply();
  for (auto _ : state) {
    Json::Value root;
    Json::Reader reader;
    reader.parse(reply, root, true);
    Json::FastWriter writer;
    writer.omitEndingLineFeed();
    const Json::Value& data = root["_DATA"];
    std::vector<std::string> values;
    for (Json::ArrayIndex i = 0; i < data.size(); ++i)
      values.push_back(writer.write(data[i]["_DATA"]));
    benchmark::DoNotOptimize(values);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_JsonCppFloorOneMiB)->Unit(benchmark::kMillisecond);

// The compact writer alone, over the parsed 1 MiB reply: the whole document, and each item's
// value as QueryItems writes it; beside FastWriter's pass over the same items.
void BM_CompactWriteOneMiB(benchmark::State& state) {
  Json::Value root;
  sdswire::ParseJson(LargeQueryReply(), root);
  std::string out;
  for (auto _ : state) {
    out.clear();
    sdswire::AppendCompactJson(root, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_CompactWriteOneMiB)->Unit(benchmark::kMillisecond);

void BM_FastWriterFloorOneMiB(benchmark::State& state) {
  Json::Value root;
  sdswire::ParseJson(LargeQueryReply(), root);
  Json::FastWriter writer;
  writer.omitEndingLineFeed();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = writer.write(root);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FastWriterFloorOneMiB)->Unit(benchmark::kMillisecond);

// ListAssets of 100 assets: the reply taken, each asset's id, state and type read from its
// stored text.
void BM_ListAssetsOf100(benchmark::State& state) {
  InstantTransport transport(AssetQueryReply(100));
  std::vector<DRVL_SDS::AssetInfo> assets;
  for (auto _ : state) {
    assets.clear();
    if (!Handle()->ListAssets(assets, "5", "3") || assets.size() != 100) {
      state.SkipWithError("ListAssets failed");
    }
  }
}
BENCHMARK(BM_ListAssetsOf100);

// The service's check of one top-level member on a stored asset text, as a query of two
// members makes it on each item that the first one finds.
void BM_ScanMemberTextOfAsset(benchmark::State& state) {
  std::string reply = AssetQueryReply(1);
  const std::size_t begin = reply.find(R"({"displayName")");
  const std::string stored = reply.substr(begin, reply.find(R"(},"_KEY")") + 1 - begin);
  const std::string_view names[] = {"type"};
  std::string_view texts[1];
  for (auto _ : state) {
    if (!sdswire::ScanMemberTexts(stored, names, 1, texts)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(texts[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stored.size()));
}
BENCHMARK(BM_ScanMemberTextOfAsset);

// How the library finds the end of a reply of 100 documents (about 36 KB, a FIND of 100) as
// it reads: the frame scanner over the whole reply, beside the floor of one memchr sweep over
// the same bytes (the library's own check for a zero byte in what it read).
void BM_FrameScanFindReply(benchmark::State& state) {
  const std::string reply = AssetQueryReply(100);
  for (auto _ : state) {
    sdswire::JsonFrameScanner scanner;
    benchmark::DoNotOptimize(scanner.Feed(reply));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_FrameScanFindReply);

void BM_MemchrFloorFindReply(benchmark::State& state) {
  const std::string reply = AssetQueryReply(100);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(reply.data(), '\0', reply.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_MemchrFloorFindReply);

// A request as the library writes it: a small document of strings, the common case.
void BM_CompactWriteRequest(benchmark::State& state) {
  Json::Value request;
  request["_PROTOCOL"] = "SDS-V1";
  request["_COMMAND"] = "FIND";
  request["_COLLECTION"] = "_Asset";
  request["_KEY"] = "";
  request["_QUERY"]["upi"] = "Dravo&Kel&Main&1.2.3";
  request["_QUERY"]["type"] = "5";
  for (auto _ : state) benchmark::DoNotOptimize(sdswire::ToCompactJson(request));
}
BENCHMARK(BM_CompactWriteRequest);

}  // namespace
