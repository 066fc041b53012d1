// The real service for the manager's tests, on its default endpoint inside a network
// namespace of the test's own, on a fresh store; and a fast way to fill that store.
#ifndef DVKELVANE_TESTS_LIVE_SERVICE_H
#define DVKELVANE_TESTS_LIVE_SERVICE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dvk_test/service_process.h"
#include "dvk_test/temp_dir.h"

namespace dvkelvane_test {

class LiveServiceTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Starts the service with extra arguments (e.g. --max-reply-bytes 1024); skips the test
  // where it cannot run.
  void StartService(const std::vector<std::string>& extra = {});

  // Stores count items made by item(i) in collection (key and JSON value), over threads
  // connections at once; fails the test when one is refused.
  void Seed(const std::string& collection, std::size_t count,
            const std::function<std::pair<std::string, std::string>(std::size_t)>& item,
            int threads = 8);

  std::unique_ptr<dvk_test::TempDir> dir_;
  std::filesystem::path folder_;
  std::unique_ptr<dvk_test::ServiceProcess> service_;
};

}  // namespace dvkelvane_test

#endif  // DVKELVANE_TESTS_LIVE_SERVICE_H
