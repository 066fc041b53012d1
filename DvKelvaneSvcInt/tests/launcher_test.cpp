// The manager launcher against a scripted registry, file system and shell.
#include "link/launcher.h"

#include <gtest/gtest.h>

#include "scripted_platform.h"

namespace dvk_test {
namespace {

using DRVL_SDS::DvWString;
using DRVL_SDS::link::LaunchManager;

// The recorded folder is "/opt/dvk" for tests that use this platform; a test that needs another
// state, or an empty trace, builds a platform of its own.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override { platform_.registry_value = ScriptedPlatform::Wide("/opt/dvk"); }
  ScriptedPlatform platform_;
};

// The trace fixes the order as well as the calls: the folder is read first, the program joined to
// it must exist, and only then is the shell asked.
TEST_F(LauncherTest, TheRequestNamesTheRecordedProgramAndFolder) {
  const DvWString parameters = ScriptedPlatform::Wide("--tray \"x y\"");
  EXPECT_TRUE(LaunchManager(platform_, parameters.c_str()));
  EXPECT_EQ(platform_.trace,
            (std::vector<std::string>{
                "ReadMachineString SOFTWARE\\Dravolin\\Dravolin Kelvane 0x20219 Location 260",
                "FileExists /opt/dvk/DvKelvane", "ShellLaunch"}));
  ASSERT_EQ(platform_.launches.size(), 1u);
  const dvp::LaunchRequest& request = platform_.launches[0];
  EXPECT_EQ(request.mask, 0x400u);
  EXPECT_EQ(request.show, 10);
  EXPECT_EQ(Narrow(request.file), "/opt/dvk/DvKelvane");
  EXPECT_EQ(Narrow(request.directory), "/opt/dvk");
  EXPECT_EQ(request.parameters, parameters);
}

// The two must stay apart in the request: null arrives as no value at all, an empty string as a
// value of length zero.
TEST_F(LauncherTest, NullParametersAreNoneAndEmptyOnesAreEmpty) {
  EXPECT_TRUE(LaunchManager(platform_, nullptr));
  const DvWString empty;
  EXPECT_TRUE(LaunchManager(platform_, empty.c_str()));
  ASSERT_EQ(platform_.launches.size(), 2u);
  EXPECT_EQ(platform_.launches[0].parameters, std::nullopt);
  EXPECT_EQ(platform_.launches[1].parameters, DvWString());
}

// The answer tells that a launch was asked for, not that it succeeded.
TEST_F(LauncherTest, AFailedLaunchStillAnswersTrue) {
  platform_.launch_result = dvp::kErrorFileNotFound;
  EXPECT_TRUE(LaunchManager(platform_, nullptr));
}

TEST_F(LauncherTest, NothingIsLaunchedWithoutTheRecordedProgram) {
  // Each row spoils one condition and leaves the others good, so a refusal can come from that
  // condition alone.
  struct {
    const char* what;
    dvp::ErrorCode registry;
    std::size_t folder_length;
    bool exists;
  } cases[] = {
      {"no key or value", dvp::kErrorFileNotFound, 8, true},
      {"value too long", dvp::kErrorMoreData, 8, true},
      {"joined path too long", dvp::kErrorSuccess, 250, true},  // 250 + 1 + 9 > 259
      {"program missing", dvp::kErrorSuccess, 8, false},
  };
  for (const auto& c : cases) {
    // A fresh platform for each row keeps the launches of one from counting in the next.
    ScriptedPlatform platform;
    platform.registry_result = c.registry;
    platform.registry_value = DvWString(c.folder_length, 'd');
    platform.file_exists = c.exists;
    const DvWString parameters(1, 'x');
    EXPECT_FALSE(LaunchManager(platform, parameters.c_str())) << c.what;
    EXPECT_TRUE(platform.launches.empty()) << c.what;
  }
}

// With its terminating zero, a text of 259 characters fills 260 places, and one of 260 needs 261.
// The second platform has an empty trace to begin with, which shows that the length is refused
// before the registry or the file system is asked.
TEST_F(LauncherTest, ParametersMustFitAPathBuffer) {
  const DvWString fits(259, 'p');
  EXPECT_TRUE(LaunchManager(platform_, fits.c_str()));
  const DvWString too_long(260, 'p');
  ScriptedPlatform platform;
  EXPECT_FALSE(LaunchManager(platform, too_long.c_str()));
  EXPECT_TRUE(platform.trace.empty());
}

}  // namespace
}  // namespace dvk_test
