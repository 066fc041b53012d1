// A fresh store in a temporary folder, with the protocol handler on it.
#ifndef DVKELVANESVC_TESTS_STORE_FIXTURE_H
#define DVKELVANESVC_TESTS_STORE_FIXTURE_H

#include <gtest/gtest.h>
#include <json/value.h>

#include <memory>
#include <string>

#include "dvk_test/temp_dir.h"
#include "protocol/request_handler.h"
#include "sdswire/json_read.h"
#include "store/item_store.h"

namespace dvksvc_test {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Reopen(); }

  void Reopen() {
    handler_.reset();
    store_.reset();
    store_ = std::make_unique<dvksvc::ItemStore>(dvksvc::StoreOptions{dir_.File("store.db")});
    handler_ = std::make_unique<dvksvc::RequestHandler>(*store_, "1.0");
  }

  // The reply text to request.
  std::string Send(const std::string& request) { return handler_->Handle(request); }

  // The parsed reply to request.
  Json::Value Call(const std::string& request) {
    Json::Value reply;
    const std::string text = Send(request);
    EXPECT_TRUE(sdswire::ParseJson(text, reply)) << text;
    return reply;
  }

  // The reply's "_ERROR" text.
  std::string Code(const std::string& request) { return Call(request)["_ERROR"].asString(); }

  dvk_test::TempDir dir_;
  std::unique_ptr<dvksvc::ItemStore> store_;
  std::unique_ptr<dvksvc::RequestHandler> handler_;
};

}  // namespace dvksvc_test

#endif  // DVKELVANESVC_TESTS_STORE_FIXTURE_H
