// Starting the real service through the real service manager, the installer's lock file,
// and pipes served by processes that are not the service: the service's program in a
// console, a copy of it, and a server of another program.
#include <gtest/gtest.h>

#include <filesystem>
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

TEST(ServiceStartE2E, InstallerLockStillLetsARunningServiceAnswerWithoutServiceControl) {
  Handle db = NewHandle();
  std::string client, service, guid;
  ServiceManagerOpens before_lock;
  ASSERT_TRUE(db->GetVersion(client, service, guid));  // running
  EXPECT_EQ(before_lock.count(), 1);                   // the service start's status read
  InstallerLock lock;
  // The peer check asks the registry and the server's process, never the service manager.
  ServiceManagerOpens with_lock;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(db->GetVersion(client, service, guid));
  EXPECT_EQ(with_lock.count(), 0);
}

// "DvKelvaneSvc.exe run", the service's program serving in a console, answers on the
// default pipe; the same program copied elsewhere, a whole working service of its own,
// does not. Both serve a store of the test's own, while the service itself is stopped.
TEST(ServiceStartE2E, OnlyTheRegisteredProgramMayServeInAConsole) {
  ASSERT_TRUE(StopService());
  InstallerLock lock;  // keeps the service stopped while a console server holds the pipe
  dvk_test::TempDir folder;
  const std::wstring installed = InstalledServiceProgram();
  const std::wstring copy = ProgramFolder() + L"\\DvKelvaneSvc.exe";
  ASSERT_TRUE(CopyFileW(installed.c_str(), copy.c_str(), FALSE));
  const struct {
    const char* what;
    std::wstring program;
    bool accepted;
  } cases[] = {
      {"the installed program", installed, true},
      {"a copy beside the tests", copy, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Handle db = NewHandle();
    ASSERT_TRUE(db->SetLogFile(folder.File("wire.log")));
    {
      ConsoleService console(c.program, (folder.path() / "store.db").wstring());
      ASSERT_TRUE(console.WaitUntilServing());
      std::string client, service, guid;
      EXPECT_EQ(db->GetVersion(client, service, guid), c.accepted);
    }
    db->SetLogFile("");
    const std::string log = dvk_test::ReadFile(folder.File("wire.log"));
    EXPECT_EQ(log.find("\nSDK R:Communicate failed!!!\n") == std::string::npos, c.accepted) << log;
    std::filesystem::remove(folder.File("wire.log"));
  }
  DeleteFileW(copy.c_str());
}

TEST(ServiceStartE2E, PipeServedByAnotherProcessIsRefusedBeforeAnyByteIsSent) {
  ASSERT_TRUE(StopService());
  InstallerLock lock;  // keeps the service stopped, so that this process can take the name
  dvk_test::TempDir folder;
  Handle db = NewHandle();
  ASSERT_TRUE(db->SetLogFile(folder.File("wire.log")));
  ServiceManagerOpens opens;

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
  // The check did not start the service, nor ask the service manager anything.
  EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(opens.count(), 0);
  CloseHandle(served);
  db->SetLogFile("");
  EXPECT_EQ(received, "");
  const std::string log = dvk_test::ReadFile(folder.File("wire.log"));
  EXPECT_NE(log.find("\nSDK R:Communicate failed!!!\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace dvk_e2e
