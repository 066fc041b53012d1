// The manager when nobody serves the endpoint: every operation that needs the service
// says that the service did not answer and exits with 4, and --log shows the failed
// exchange.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>

#include "dvk_test/cannot_run.h"
#include "dvk_test/private_network.h"
#include "dvk_test/temp_dir.h"
#include "json_text.h"
#include "manager_process.h"

namespace dvkelvane_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets a fixture of its own, and so a fresh folder for its logs, and runs in a private
// network, apart from the services of the machine.
class UnreachableServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!dvk_test::EnterPrivateNetwork())
      DVK_CANNOT_RUN_HERE("needs a private network namespace: root, or user namespaces");
    folder_ = dir_.path();
  }
  dvk_test::TempDir dir_;
  std::filesystem::path folder_;
};

// The expected call is built from the arguments: the four words a b c d of updates come back as
// the one key a&b&c&d, while find takes its key already joined, as in 5&U1.
TEST_F(UnreachableServiceTest, OperationsExitWithFourNamingTheCallAndTheLog) {
  struct Case {
    std::vector<std::string> arguments;
    std::string call;
  };
  const Case cases[] = {
      {{"version"}, "GetVersion() returned false"},
      {{"products", "list"}, "ListProductInfo() returned false"},
      {{"assets", "get", "5", "U1"}, "GetAsset(type \"5\", id \"U1\") returned false"},
      {{"updates", "a", "b", "c", "d"},
       "GetUpdateDetails(\"a&b&c&d\", include flags 3) returned false"},
      {{"find", "_Asset", "5&U1"}, "FindItem(collection \"_Asset\", key \"5&U1\") returned false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const ProcessResult result = RunManager(c.arguments);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_THAT(result.err,
                HasSubstr("DvKelvane: " + c.call +
                          ": the service did not answer: it is not running or cannot be reached."));
    EXPECT_THAT(result.err, HasSubstr("Run again with --log FILE"));
    // Without --json a failure leaves standard output empty, so a script reading it does not take
    // an error for a result.
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(UnreachableServiceTest, WithJsonTheFailureIsAnObjectOnStandardOutputWithTheSameCode) {
  const ProcessResult result = RunManager({"--json", "assets", "get", "5", "U1"});
  EXPECT_EQ(result.exitCode, 4);
  Json::Value report;
  // The fields below can be read only from a parsed object, so a failed parse ends the test and
  // prints the raw output.
  ASSERT_TRUE(dvkelvane::ParseDocument(result.out, report)) << result.out;
  EXPECT_EQ(report["operation"], "GetAsset");
  EXPECT_EQ(report["exitCode"], 4);
  EXPECT_THAT(report["error"].asString(), HasSubstr("the service did not answer"));
  EXPECT_THAT(report["details"][0].asString(), HasSubstr("Start the service DvKelvaneSvc"));
}

TEST_F(UnreachableServiceTest, TheWireLogRecordsTheFailedExchange) {
  const std::string log = (folder_ / "wire.log").string();
  const ProcessResult result = RunManager({"version", "--log", log});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_THAT(result.err, HasSubstr("the service did not answer"));
  EXPECT_THAT(result.err, HasSubstr("The wire log " + log + " shows"));
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The comparison is exact: one S line for the request, one R line for the failure and nothing
  // else, in a log that did not exist before this run.
  EXPECT_EQ(text.str(),
            "SDK S:{\"_COMMAND\":\"VERSION\",\"_PROTOCOL\":\"SDS-V1\"}\n"
            "SDK R:Communicate failed!!!\n");
}

// Without a usable --log the manager reads the reply from a private log of its own in the
// temporary folder, and removes it again.
TEST_F(UnreachableServiceTest, AnUnopenableLogIsReportedAndAPrivateOneGivesTheReason) {
  const std::filesystem::path temp = folder_ / "tmp";
  // The folder starts empty and lies inside the fixture's own, so a file left behind by a run
  // shows up in is_empty.
  std::filesystem::create_directories(temp);
  ASSERT_EQ(setenv("TMPDIR", temp.c_str(), 1), 0);
  // The folder "missing" is not created, so opening the log fails with "No such file or
  // directory", the reason checked near the end.
  const std::string unopenable = (folder_ / "missing" / "wire.log").string();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"version"},
        std::vector<std::string>{"--log", unopenable, "version"}}) {
    const ProcessResult result = RunManager(arguments);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_THAT(result.err, HasSubstr("GetVersion() returned false: the service did not answer"));
    const bool warned = result.err.find("DvKelvane: warning:") != std::string::npos;
    // The size tells which run must warn: 1 word is the run without --log and gives no warning, 3
    // words name the unopenable log and give one.
    EXPECT_EQ(warned, arguments.size() > 1);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
  }
  // A command that never reaches the library makes neither the --log file nor a private one.
  const std::string unused = (folder_ / "unused.log").string();
  EXPECT_EQ(RunManager({"--log", unused, "create", "_Notes", "k", "{"}).exitCode, 2);
  EXPECT_EQ(RunManager({"create", "_Notes", "k", "{"}).exitCode, 2);
  EXPECT_FALSE(std::filesystem::exists(unused));
  EXPECT_TRUE(std::filesystem::is_empty(temp));
  const ProcessResult warned = RunManager({"--log", unopenable, "version"});
  EXPECT_THAT(warned.err, HasSubstr("DvKelvane: warning: the wire log " + unopenable +
                                    " cannot be opened (No such file or directory)"));
  // The variable belongs to the whole test process, so it is taken away again for the tests that
  // follow.
  unsetenv("TMPDIR");
}

// The launch needs no service, only the installation folder that the installer records.
TEST(ManagerLaunch, WithoutARecordedFolderExitsWithOneAndSaysWhy) {
  // A recorded folder would let the launch get past the failure that is expected here.
  if (std::filesystem::exists("/etc/dvkelvane/location")) {
    DVK_CANNOT_RUN_HERE("this machine records an installation folder");
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"launch"}, std::vector<std::string>{"launch", "version"}}) {
    const ProcessResult result = RunManager(arguments);
    EXPECT_EQ(result.exitCode, 1);
    // One word is a plain launch, two words pass version on as the parameter, and the reported
    // call differs accordingly.
    EXPECT_THAT(result.err,
                HasSubstr(arguments.size() == 1 ? "LaunchManager(no parameters) returned false"
                                                : "LaunchManager(\"version\") returned false"));
    EXPECT_THAT(result.err, HasSubstr("no installation folder is recorded"));
    // The hint to run again with --log, expected when the service does not answer, must not
    // appear, as a wire log would not explain a missing folder.
    EXPECT_THAT(result.err, Not(HasSubstr("--log")));
  }
}

}  // namespace
}  // namespace dvkelvane_test
