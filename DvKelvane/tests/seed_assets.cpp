// Fills the running service's store with many assets, fast, for the tests of the manager at
// scale: COUNT assets of TYPE for the product UPI (ids B0000001, B0000002, ...), added
// through the library by THREADS threads at once. Each asset's document holds the members
// that the page shows; the states cycle through 1, 2, 3 and 14, and one in every 1,000 is
// critical.
//
//   DvkSeedAssets COUNT TYPE UPI [THREADS]
//
// Exit codes: 0 all added, 1 an AddAsset returned false, 2 usage.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dvk_test/handle.h"

namespace {

std::string AssetId(long number) {
  char id[32];
  std::snprintf(id, sizeof id, "B%07ld", number);
  return id;
}

DRVL_SDS::AssetInfo BulkAsset(long number, const std::string& type, const std::string& upi) {
  static const char* const kStates[] = {"1", "2", "3", "14"};
  const std::string id = AssetId(number);
  DRVL_SDS::AssetInfo asset;
  asset.id = id;
  asset.type = type;
  asset.state = kStates[number % 4];
  asset.documentJson =
      R"({"upi":")" + upi + R"(","updateId":")" + id + R"(","name":"bulk-)" + id +
      R"(","displayName":"Bulk update )" + std::to_string(number) + R"(","severity":")" +
      (number % 1000 == 0 ? "critical" : "optional") +
      R"(","releaseDate":"2026-12-01","files":[{"name":"bulk-)" + id +
      R"(.msi","type":"msi","size":"1048576","url":"https://updates.example.com/bulk/)" + id +
      R"(.msi"}]})";
  return asset;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: DvkSeedAssets COUNT TYPE UPI [THREADS]\n");
    return 2;
  }
  const long count = std::atol(argv[1]);
  const std::string type = argv[2];
  const std::string upi = argv[3];
  const int threads = argc == 5 ? std::atoi(argv[4]) : 8;
  if (count <= 0 || threads <= 0) {
    std::fprintf(stderr, "DvkSeedAssets: COUNT and THREADS must be positive\n");
    return 2;
  }
  std::atomic<long> next{1};
  std::atomic<long> failed{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      const dvk_test::Handle db = dvk_test::NewHandle();
      for (long number; (number = next++) <= count;) {
        if (!db->AddAsset(BulkAsset(number, type, upi))) ++failed;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  if (failed != 0) {
    std::fprintf(stderr, "DvkSeedAssets: %ld of %ld AddAsset calls returned false\n", failed.load(),
                 count);
    return 1;
  }
  return 0;
}
