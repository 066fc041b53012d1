// The manager's command line before any operation runs: help on every level, and usage
// errors that end with exit code 2, suggest the name that was meant and say which
// subcommand's help to read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DvKelvaneSvcIntVersion.h"
#include "json_text.h"
#include "manager_process.h"

namespace dvkelvane_test {
namespace {

using ::testing::HasSubstr;
using Words = std::vector<std::string>;

// Joins words with single spaces for traces and expected texts. No words give an empty text, and
// an empty word in the middle still gets its space, so the words a, "" and c come out with two
// spaces between a and c.
std::string Joined(const Words& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

TEST(ManagerHelp, EveryLevelShowsItsUsageAndAnExample) {
  const std::vector<Words> commands = {
      {},
      {"version"},
      {"products"},
      {"products", "list"},
      {"products", "add"},
      {"products", "remove"},
      {"assets"},
      {"assets", "list"},
      {"assets", "get"},
      {"assets", "add"},
      {"assets", "replace"},
      {"assets", "state"},
      {"assets", "remove"},
      {"updates"},
      {"find"},
      {"get"},
      {"query"},
      {"create"},
      {"delete"},
      {"update"},
      {"launch"},
  };
  for (const auto& command : commands) {
    Words arguments = command;
    arguments.push_back("--help");
    const ProcessResult result = RunManager(arguments);
    // The empty command must not leave a space behind: it gives "DvKelvane", while the words
    // assets and get give "DvKelvane assets get".
    const std::string path =
        "DvKelvane" + std::string(command.empty() ? "" : " ") + Joined(command);
    SCOPED_TRACE(path);
    EXPECT_EQ(result.exitCode, 0);
    // The closing space keeps one name from passing for another: without it the usage of updates
    // would satisfy the check for update.
    EXPECT_THAT(result.out, HasSubstr("Usage: " + path + " "));
    EXPECT_THAT(result.out, HasSubstr("Example"));
    // Each example starts with the command it explains.
    const bool exampleOfIt = result.out.find("\n  " + path + " ") != std::string::npos ||
                             result.out.find("\n  " + path + "\n") != std::string::npos;
    // An example counts when a line indented by two spaces holds the path followed by a space or
    // the line's end, so an example without arguments passes too.
    EXPECT_TRUE(exampleOfIt) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST(ManagerHelp, NoArgumentsShowsTheOverviewWithExitCodes) {
  // An empty command line shows the help and succeeds, unlike products alone, which ends with 2
  // because its subcommand is missing.
  const ProcessResult result = RunManager({});
  EXPECT_EQ(result.exitCode, 0);
  for (const char* part : {"Usage: DvKelvane", "--json", "--log FILE", "products", "assets",
                           "updates", "launch", "Exit codes: 0 success, 1", "2 usage error",
                           "3 the library raised", "4 the service did not answer"}) {
    EXPECT_THAT(result.out, HasSubstr(part));
  }
}

TEST(ProgramVersion, BothProgramsPrintTheProjectVersionAndExitWithZero) {
  struct Case {
    const char* program;
    std::string expected;
  };
  // The version macro is a string literal that the compiler joins to its neighbours, so the
  // expected text follows the macro with no change here.
  std::vector<Case> cases = {{DVKELVANE_EXE, "DvKelvane " DVKELVANESVCINT_VERSION "\n"}};
#if defined(DVKELVANESVC_EXE)
  // The service program is checked only in builds that define its path; otherwise the loop has the
  // manager alone.
  cases.push_back({DVKELVANESVC_EXE, "DvKelvaneSvc " DVKELVANESVCINT_VERSION "\n"});
#endif
  for (const Case& c : cases) {
    const ProcessResult result = RunProcess(c.program, {"--version"});
    EXPECT_EQ(result.exitCode, 0) << c.program;
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.err, "");
  }
}

TEST(ManagerUsage, WrongCommandLinesExitWithTwoAndPointAtTheRightHelp) {
  struct Case {
    Words arguments;
    std::string message;
    std::string help;  // the command whose --help the message points at
  };
  // The help named is that of the deepest command recognised: a wrong word after assets points at
  // "DvKelvane assets", a wrong first word at "DvKelvane" itself. An unknown option ahead of
  // version still points at version. An empty word counts as given, not as missing, and gets a
  // message of its own.
  const std::vector<Case> cases = {
      {{"bogus"}, "unknown subcommand 'bogus'", "DvKelvane"},
      {{"assets", "bogus"}, "unknown subcommand 'bogus'", "DvKelvane assets"},
      {{"products"}, "A subcommand is required", "DvKelvane products"},
      {{"products", "add", "a", "b", "c"}, "D is required", "DvKelvane products add"},
      {{"products", "add", "a", "", "c", "d"}, "must not be empty", "DvKelvane products add"},
      {{"version", "extra"}, "extra", "DvKelvane version"},
      {{"assets", "state", "5", "U1"}, "STATE is required", "DvKelvane assets state"},
      {{"assets", "list", "--colour", "red"}, "--colour", "DvKelvane assets list"},
      {{"updates", "a", "b", "c", "d", "--exclude", "6"}, "6 not in {5,7}", "DvKelvane updates"},
      {{"update", "_Asset", "k", "--item", "_Asset"}, "--item", "DvKelvane update"},
      {{"--log"}, "--log", "DvKelvane"},
      {{"--version", "extra"}, "--version takes no other arguments", "DvKelvane"},
      {{"asets", "list"}, "unknown subcommand 'asets' (did you mean 'assets'?)", "DvKelvane"},
      {{"products", "ad"}, "unknown subcommand 'ad' (did you mean 'add'?)", "DvKelvane products"},
      {{"assets", "list", "--tpye", "5"},
       "unknown option '--tpye' (did you mean '--type'?)",
       "DvKelvane assets list"},
      {{"--jsn", "version"},
       "unknown option '--jsn' (did you mean '--json'?)",
       "DvKelvane version"},
      {{"assets", "get", "5", "U1", "extra"},
       "unexpected argument 'extra'",
       "DvKelvane assets get"},
      // Nothing is near enough to suggest.
      {{"-x", "version"}, "unknown option '-x'\n", "DvKelvane version"},
      {{"zzz"}, "unknown subcommand 'zzz'\n", "DvKelvane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.arguments));
    const ProcessResult result = RunManager(c.arguments);
    EXPECT_EQ(result.exitCode, 2);
    // A message that ends in a line feed matches only when no suggestion follows the quoted name.
    EXPECT_THAT(result.err, HasSubstr(c.message));
    // The text around the name pins the exact command: "DvKelvane assets" does not match a hint
    // for "DvKelvane assets list".
    EXPECT_THAT(result.err, HasSubstr("Run '" + c.help + " --help' for the usage."));
    EXPECT_EQ(result.out, "");
  }
}

// With --json a program reads why it got no result from standard output, one object with
// the same exit code; people still read the text on standard error.
TEST(ManagerUsage, WithJsonAnErrorIsAJsonObjectOnStandardOutput) {
  struct Case {
    Words arguments;
    std::string error;
  };
  // The option works ahead of the subcommand and behind it, and covers errors of the command line
  // as well as a document that does not parse.
  const std::vector<Case> cases = {
      {{"--json", "asets"}, "unknown subcommand 'asets' (did you mean 'assets'?)"},
      {{"assets", "list", "--json", "--colour"}, "unknown option '--colour'"},
      {{"--json", "--version", "extra"}, "--version takes no other arguments."},
      {{"--json", "create", "_Notes", "k", "{"}, "DOCUMENT is not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.arguments));
    const ProcessResult result = RunManager(c.arguments);
    EXPECT_EQ(result.exitCode, 2);
    Json::Value report;
    // A failed parse leaves the whole test, not just this case, because there would be no fields
    // to read.
    ASSERT_TRUE(dvkelvane::ParseDocument(result.out, report)) << result.out;
    EXPECT_THAT(report["error"].asString(), HasSubstr(c.error));
    EXPECT_EQ(report["exitCode"], 2);
    EXPECT_TRUE(report["details"].isArray());
    // The same words must follow the program's name on standard error, so the two outputs cannot
    // drift apart.
    EXPECT_THAT(result.err, HasSubstr("DvKelvane: " + c.error));
  }
}

// Arguments that parse but cannot be sent are refused before the library is asked.
TEST(ManagerUsage, DocumentsAndOperationsAreCheckedBeforeAnythingIsSent) {
  struct Case {
    Words arguments;
    // The text that a document given as "-" is read from; the other cases leave it empty.
    std::string input;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"create", "_Notes", "k", "{"}, "", "DOCUMENT is not valid JSON: Line 1, Column 2: "},
      {{"create", "_Notes", "k", "-"},
       "{\n  \"a\": 1\n  \"b\": 2\n}",
       "DOCUMENT is not valid JSON: Line 3, Column 3: Missing ',' or '}' in object declaration."},
      {{"create", "_Notes", "k", "-"}, "", "DOCUMENT is not valid JSON (it is empty)"},
      {{"create", "_Notes", "k", "@/nonexistent/doc.json"},
       "",
       "'/nonexistent/doc.json' could not be opened"},
      {{"assets", "add", "5", "U1", "[1,2]"}, "", "DOCUMENT must be a JSON object"},
      {{"assets", "replace", "5", "U1", "-"}, "not json", "DOCUMENT is not valid JSON"},
      {{"query", "_Notes"},
       "",
       "query needs --key or --query; --query '{}' lists every item of "
       "_Notes."},
      {{"query", "_Asset", "--query", "{\"type\":"}, "", "the --query document is not valid JSON"},
      {{"query", "_Asset", "--query", "{}", "--projection", "{"},
       "",
       "the --projection document is not valid JSON"},
      {{"update", "_Asset", "k"}, "", "update needs at least one --set, --unset, --push or --pull"},
      {{"update", "_Asset", "k", "--set", "state"}, "", "--set takes PATH=VALUE, not \"state\""},
      {{"update", "_Asset", "k", "--push", "=x"}, "", "--push takes PATH=VALUE"},
      {{"update", "_Asset", "k", "--pull", "tags="}, "", "--pull needs a value after \"=\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.arguments));
    const ProcessResult result = RunManager(c.arguments, c.input);
    // Code 2 marks a usage error; a run that went on to a service that does not answer would end
    // with 4.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace dvkelvane_test
