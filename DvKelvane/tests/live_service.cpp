/*
 * Runs a service process on a temporary store for each test and fills that store through the
 * library. A test calls StartService before Seed, because the items go to the running service over
 * its default endpoint.
 */
#include "live_service.h"

#include <atomic>
#include <iostream>
#include <thread>

#include "DvKelvaneSvcInt.h"
#include "dvk_test/cannot_run.h"
#include "dvk_test/private_network.h"
#include "sdswire/endpoint.h"

namespace dvkelvane_test {

void LiveServiceTest::StartService(const std::vector<std::string>& extra) {
  if (!dvk_test::HaveServiceBinary()) DVK_CANNOT_RUN_HERE("the service DvKelvaneSvc was not built");
  if (!dvk_test::EnterPrivateNetwork())
    DVK_CANNOT_RUN_HERE("needs a private network namespace: root, or user namespaces");
  dir_ = std::make_unique<dvk_test::TempDir>();
  folder_ = dir_->path();
  service_ = std::make_unique<dvk_test::ServiceProcess>((folder_ / "store.db").string(),
                                                        sdswire::kEndpointName,
                                                        (folder_ / "service.log").string(), extra);
  ASSERT_TRUE(service_->serving()) << dvk_test::ReadFile((folder_ / "service.log").string());
}

void LiveServiceTest::TearDown() {
  // The service is stopped before its log is read and its folder removed.
  service_.reset();
  // Empty when the test never got as far as making the folder.
  if (folder_.empty()) return;
  if (HasFailure()) {
    std::cerr << "service log:\n" << dvk_test::ReadFile((folder_ / "service.log").string());
  }
  dir_.reset();
}

void LiveServiceTest::Seed(
    const std::string& collection, std::size_t count,
    const std::function<std::pair<std::string, std::string>(std::size_t)>& item, int threads) {
  DRVL_SDS::DvAppInfoDbV1* db = CreateSecureDataStorageHandle("DvAppInfoDbV1");
  ASSERT_NE(db, nullptr);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> refused{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // The shared counter hands each index to exactly one thread, so no key is stored twice.
      for (std::size_t i = next++; i < count; i = next++) {
        const auto made = item(i);
        if (!db->CreateItem(collection, made.first, made.second)) ++refused;
      }
    });
  }
  // The threads share one handle, so all must have ended before it is released.
  for (std::thread& worker : workers) worker.join();
  ReleaseSecureDataStorageHandle(db);
  ASSERT_EQ(refused.load(), 0u) << "of " << count << " items for " << collection;
}

}  // namespace dvkelvane_test
