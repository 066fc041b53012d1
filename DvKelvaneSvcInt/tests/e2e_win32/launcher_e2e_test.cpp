// LaunchManager against the real registry and shell: a recorder program stands in for the
// manager in a folder of the test's own, and writes down what it received.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dvk_test/temp_dir.h"
#include "e2e_support.h"

namespace dvk_e2e {
namespace {

class LauncherE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(ProgramFolder() + L"\\DvKelvaneLaunchRecorder.exe",
                               folder_.path() / "DvKelvane.exe");
    location_.Set(folder_.path().wstring());
  }

  // The recorder's two lines: its command line after the program's path, and its working
  // folder. Waits for the real process to write them.
  std::vector<std::wstring> AwaitRecord() {
    const std::filesystem::path record = folder_.path() / "launch-record.txt";
    for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string bytes = dvk_test::ReadFile(record.string());
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    if (lines.size() == 2) lines[0] = ArgumentsOf(lines[0]);
    std::filesystem::remove(record);
    return lines;
  }

  // A command line without its first element (the program, quoted or not) and one blank.
  static std::wstring ArgumentsOf(const std::wstring& command_line) {
    std::size_t end =
        command_line[0] == L'"' ? command_line.find(L'"', 1) + 1 : command_line.find(L' ');
    if (end == std::wstring::npos || end >= command_line.size()) return L"";
    return command_line.substr(command_line[end] == L' ' ? end + 1 : end);
  }

  dvk_test::TempDir folder_;
  LocationOverride location_;
  Handle db_ = NewHandle();
};

TEST_F(LauncherE2E, StartsTheRecordedProgramWithItsParametersInItsFolder) {
  const std::wstring long_parameters(259, L'x');
  const struct {
    const wchar_t* parameters;
    std::wstring received;
  } cases[] = {
      {nullptr, L""},
      {L"", L""},
      {L"--open \"Gr\u00FC\u00DFe\" 2", L"--open \"Gr\u00FC\u00DFe\" 2"},
      {long_parameters.c_str(), long_parameters},  // the longest that a path buffer holds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters == nullptr ? "null" : std::to_string(wcslen(c.parameters)));
    ASSERT_TRUE(db_->LaunchManager(c.parameters));
    const std::vector<std::wstring> record = AwaitRecord();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_TRUE(record[0] == c.received);
    EXPECT_TRUE(std::filesystem::equivalent(record[1], folder_.path()));
  }
}

TEST_F(LauncherE2E, FolderWithTrailingBackslashFindsTheSameProgram) {
  location_.Set(folder_.path().wstring() + L"\\");
  ASSERT_TRUE(db_->LaunchManager(L"-x"));
  const std::vector<std::wstring> record = AwaitRecord();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_TRUE(record[0] == L"-x");
}

TEST_F(LauncherE2E, ParametersTooLongForTheirBufferAreRefused) {
  const std::wstring parameters(300, L'p');
  EXPECT_FALSE(db_->LaunchManager(parameters.c_str()));
}

TEST_F(LauncherE2E, ProgramThatCannotStartIsStillTrueAndShowsNoDialog) {
  {
    std::ofstream broken(folder_.path() / "DvKelvane.exe", std::ios::binary | std::ios::trunc);
    broken << "no program at all";
  }
  // A dialog would hold this call until the run's time-out.
  EXPECT_TRUE(db_->LaunchManager(L"-x"));
}

TEST_F(LauncherE2E, MissingKeyValueOrProgramIsFalse) {
  dvk_test::TempDir empty;
  location_.Set(empty.path().wstring());
  EXPECT_FALSE(db_->LaunchManager(nullptr));
  location_.RemoveValue();
  EXPECT_FALSE(db_->LaunchManager(nullptr));
  location_.RemoveKey();
  EXPECT_FALSE(db_->LaunchManager(nullptr));
  // Nothing was started in the recorder's folder by any of them.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "launch-record.txt"));
}

}  // namespace
}  // namespace dvk_e2e
