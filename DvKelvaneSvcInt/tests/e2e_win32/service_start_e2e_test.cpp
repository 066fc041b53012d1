// Starting the real service through the real service manager, the installer's lock file,
// and a pipe served by a process that is not the service.
#include <gtest/gtest.h>

#include <string>

#include "dvk_test/temp_dir.h"
#include "e2e_support.h"
#include "sdswire/endpoint.h"
#include "win32/test_pipe_server.h"

namespace dvk_e2e {
namespace {

TEST(ServiceStartE2E, FirstOperationStartsTheStoppedServiceAndSucceeds) {
  ASSERT_TRUE(StopService());
  Handle db = NewHandle();
  std::string client, service, guid;
  // The service reports start pending while its store opens; the call must wait it out.
  ASSERT_TRUE(db->GetVersion(client, service, guid));
  EXPECT_EQ(client, "1.0");
  EXPECT_FALSE(service.empty());
  EXPECT_FALSE(guid.empty());
  EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST(ServiceStartE2E, InstallerLockLeavesTheServiceAloneUntilItIsGone) {
  ASSERT_TRUE(StopService());
  Handle db = NewHandle();
  {
    InstallerLock lock;
    EXPECT_FALSE(db->FindItem("e2e", "anything"));
    EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_STOPPED));
  }
  std::string client, service, guid;
  EXPECT_TRUE(db->GetVersion(client, service, guid));
  EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST(ServiceStartE2E, InstallerLockStillLetsARunningServiceAnswer) {
  Handle db = NewHandle();
  std::string client, service, guid;
  ASSERT_TRUE(db->GetVersion(client, service, guid));  // running
  InstallerLock lock;
  // No start is asked for; the peer check reads the service's process on its own.
  EXPECT_TRUE(db->GetVersion(client, service, guid));
}

TEST(ServiceStartE2E, PipeServedByAnotherProcessIsRefusedBeforeAnyByteIsSent) {
  ASSERT_TRUE(StopService());
  InstallerLock lock;  // keeps the service stopped, so that this process can take the name
  dvk_test::TempDir folder;
  Handle db = NewHandle();
  ASSERT_TRUE(db->SetLogFile(folder.File("wire.log")));

  std::string received = "nothing yet";
  HANDLE served = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    dvk_test::TestPipeServer impostor(sdswire::kPipeName, dvk_test::PipeType::kMessage);
    impostor.Serve([&](HANDLE pipe) {
      received = dvk_test::TestPipeServer::ReadRequest(pipe);
      dvk_test::TestPipeServer::WriteAll(pipe, R"({"_ERROR":"SUCCESS"})");
      SetEvent(served);
    });
    EXPECT_FALSE(db->FindItem("e2e", "anything"));
    // The library did connect, and left again without writing.
    EXPECT_EQ(WaitForSingleObject(served, 5000), WAIT_OBJECT_0);
  }
  // Reading the service's process for the check did not start it.
  EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_STOPPED));
  CloseHandle(served);
  db->SetLogFile("");
  EXPECT_EQ(received, "");
  const std::string log = dvk_test::ReadFile(folder.File("wire.log"));
  EXPECT_NE(log.find("\nSDK R:Communicate failed!!!\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace dvk_e2e
