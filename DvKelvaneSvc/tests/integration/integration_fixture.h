// A fresh store in a temporary folder and the real service on a private endpoint.
#ifndef DVKELVANESVC_TESTS_INTEGRATION_INTEGRATION_FIXTURE_H
#define DVKELVANESVC_TESTS_INTEGRATION_INTEGRATION_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dvk_test/requests.h"
#include "dvk_test/service_process.h"
#include "dvk_test/temp_dir.h"
#include "sdswire/endpoint.h"

namespace dvksvc_test {

using dvk_test::Connect;
using dvk_test::ErrorOf;
using dvk_test::ListenOn;
using dvk_test::PrivateEndpoint;
using dvk_test::RawExchange;
using dvk_test::ServiceProcess;

class LiveServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()) << dvk_test::ReadFile(log_path()); }
  void TearDown() override {
    service_.reset();
    if (HasFailure()) std::cerr << "service log:\n" << dvk_test::ReadFile(log_path());
  }

  // (Re)starts the service on the same store and endpoint, with at most descriptor_limit
  // descriptors when set; true once it serves.
  bool Start(const std::vector<std::string>& extra = {}, long descriptor_limit = 0) {
    service_.reset();
    service_ = std::make_unique<ServiceProcess>(store_path(), endpoint_, log_path(), extra, -1, "",
                                                descriptor_limit);
    return service_->serving();
  }

  std::string Exchange(const std::string& request) { return RawExchange(endpoint_, request); }

  std::string store_path() const { return dir_.File("store.db"); }
  std::string log_path() const { return dir_.File("service.log"); }
  std::string pipe_name() const { return sdswire::kPipePrefix + endpoint_; }

  dvk_test::TempDir dir_;
  const std::string endpoint_ = PrivateEndpoint();
  std::unique_ptr<ServiceProcess> service_;
};

}  // namespace dvksvc_test

#endif  // DVKELVANESVC_TESTS_INTEGRATION_INTEGRATION_FIXTURE_H
