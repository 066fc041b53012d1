// The library against the real storage service, started on a private endpoint with a fresh
// store: requests travel the library's own transport over the real socket.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "handle_fixture.h"
#include "integration_fixture.h"
#include "link/pipe_transport.h"
#include "link/wire_log.h"
#include "temp_dir.h"

namespace dvk_test {
namespace {

class LibraryOverLiveService : public dvksvc_test::LiveServiceTest {
 protected:
  // The base starts first because its endpoint name is needed for the library.
  void SetUp() override {
    LiveServiceTest::SetUp();
    DRVL_SDS::link::SetPipeNameForTesting(pipe_name());
  }
  // The pipe name and the log path belong to the library and not to the handle, so both are put
  // back here, or a later test would inherit them.
  void TearDown() override {
    DRVL_SDS::link::SetPipeNameForTesting("");
    DRVL_SDS::link::ResetLogFilePath();
    LiveServiceTest::TearDown();
  }
  // The handle is made before SetUp runs, so the pipe name set there has to take effect on a
  // handle that already exists.
  Handle db_ = NewHandle();
};

TEST_F(LibraryOverLiveService, ItemsGoInAndComeBackWithTheExchangesLogged) {
  std::string client, service, guid;
  ASSERT_TRUE(db_->GetVersion(client, service, guid));
  EXPECT_FALSE(service.empty());
  EXPECT_FALSE(guid.empty());

  TempDir dir;
  // Logging begins only after the version exchange, so the CREATE request is the first line of the
  // file, and the rfind at position 0 below tests for exactly that prefix.
  db_->SetLogFile(dir.File("wire.log"));
  ASSERT_TRUE(db_->CreateItem("_Asset", "5&u1", R"({"id":"u1","state":"3"})"));
  EXPECT_TRUE(db_->FindItem("_Asset", "5&u1"));
  EXPECT_FALSE(db_->FindItem("_Asset", "5&none"));
  std::vector<DRVL_SDS::StoreItem> items;
  ASSERT_TRUE(db_->QueryItems("_Asset", "5&u1", "", "", items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].key, "5&u1");
  EXPECT_EQ(items[0].value, R"({"id":"u1","state":"3"})");
  const std::string log = ReadFile(dir.File("wire.log"));
  EXPECT_EQ(log.rfind("SDK S:{\"_COLLECTION\":\"_Asset\",\"_COMMAND\":\"CREATE\"", 0), 0u) << log;
  EXPECT_NE(log.find("\nSDK R:{"), std::string::npos) << log;
}

TEST_F(LibraryOverLiveService, AReplyNearTheServicesLimitArrivesWhole) {
  // About 900 KiB: far more than one socket buffer, so the reply arrives in many pieces.
  const std::string text(900 * 1024, 'q');
  // The wrapping adds 11 bytes to the 921600 of text, so 921611 must come back.
  const std::string value = "{\"text\":\"" + text + "\"}";
  ASSERT_TRUE(db_->CreateItem("c", "big", value));
  std::vector<DRVL_SDS::StoreItem> items;
  ASSERT_TRUE(db_->QueryItems("c", "big", "", "", items));
  ASSERT_EQ(items.size(), 1u);
  // The sizes are compared on their own so that a cut reply shows up as two plain numbers.
  EXPECT_EQ(items[0].value.size(), value.size());
  EXPECT_EQ(items[0].value, value);
}

// All threads share the one handle, so this also covers concurrent calls on a single object.
TEST_F(LibraryOverLiveService, ThreadsExchangeAtOnceEachOnItsOwnConnection) {
  std::vector<std::thread> threads;
  // Sized before any thread starts and never resized; each thread writes only its own element, so
  // no lock is needed, and the joins come before the read.
  std::vector<int> created(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t, &created] {
      for (int i = 0; i < 20; ++i) {
        // Thread and round together make 160 different keys, such as "3-17", so no thread touches
        // another's item.
        const std::string key = std::to_string(t) + "-" + std::to_string(i);
        if (db_->CreateItem("c", key, "{\"n\":" + std::to_string(i) + "}") &&
            db_->FindItem("c", key)) {
          ++created[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(created, std::vector<int>(8, 20));
}

}  // namespace
}  // namespace dvk_test
