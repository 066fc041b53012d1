// Every subcommand against the real service on a fresh store: what it prints for people
// and with --json, its exit codes, and documents read inline, from @file and from stdin.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "dvk_test/cannot_run.h"
#include "dvk_test/private_network.h"
#include "dvk_test/service_process.h"
#include "dvk_test/temp_dir.h"
#include "manager_process.h"

namespace dvkelvane_test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using Words = std::vector<std::string>;

std::string ReadText(const std::filesystem::path& path) {
  return dvk_test::ReadFile(path.string());
}

// The line break at the end of the output adds no empty line, so back() is the summary line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Json::Value Parsed(const std::string& text) {
  Json::Value value;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(text, value)) << text;
  return value;
}

// Gives each test its own service and empty store, so that exact counts and listings can be
// checked without regard to other tests.
class ManagerSessionTest : public ::testing::Test {
 protected:
  // The two conditions for running at all come first; only then is anything created. The default
  // endpoint can be used because the process has entered its own network namespace.
  void SetUp() override {
    if (!dvk_test::HaveServiceBinary())
      DVK_CANNOT_RUN_HERE("the service DvKelvaneSvc was not built");
    if (!dvk_test::EnterPrivateNetwork())
      DVK_CANNOT_RUN_HERE("needs a private network namespace: root, or user namespaces");
    dir_ = std::make_unique<dvk_test::TempDir>();
    folder_ = dir_->path();
    service_ = dvk_test::StartOnDefaultEndpoint(folder_.string());
    // A service that does not serve ends the setup, with its log as the explanation.
    ASSERT_TRUE(service_->serving()) << ReadText(folder_ / "service.log");
  }

  void TearDown() override {
    // The service ends first, so that its log is complete when printed and nothing uses the folder
    // when it is removed.
    service_.reset();
    // Still empty if the setup was left before the folder was made.
    if (folder_.empty()) return;
    if (HasFailure()) std::cerr << "service log:\n" << ReadText(folder_ / "service.log");
    dir_.reset();
  }

  // Runs the manager and expects it to succeed.
  std::string Ok(const Words& arguments, const std::string& input = "") {
    const ProcessResult result = RunManager(arguments, input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A success must also leave the error stream empty, so a warning would fail the test.
    EXPECT_EQ(result.err, "");
    return result.out;
  }

  // Runs the manager with --json and parses what it printed.
  Json::Value OkJson(Words arguments, const std::string& input = "") {
    // Placed before the subcommand, as an option of the manager itself.
    arguments.insert(arguments.begin(), "--json");
    return Parsed(Ok(arguments, input));
  }

  // Runs the manager and expects the operation to return false.
  std::string False(const Words& arguments) {
    const ProcessResult result = RunManager(arguments);
    EXPECT_EQ(result.exitCode, 1) << result.out;
    // The reason belongs on the error stream alone; a program that reads the output gets nothing
    // to mistake for a result.
    EXPECT_EQ(result.out, "");
    return result.err;
  }

  std::string File(const std::string& name, const std::string& content) {
    const std::filesystem::path path = folder_ / name;
    // The unnamed stream is closed at the end of this statement, so the content is in the file
    // before the manager opens it.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Declared before service_, and so destroyed after it, even if TearDown did not run.
  std::unique_ptr<dvk_test::TempDir> dir_;
  std::filesystem::path folder_;
  std::unique_ptr<dvk_test::ServiceProcess> service_;
};

TEST_F(ManagerSessionTest, VersionForPeopleAndPrograms) {
  const std::string text = Ok({"version"});
  EXPECT_THAT(text, ContainsRegex("library DvKelvaneSvcInt +1\\.0\n"));
  EXPECT_THAT(text, ContainsRegex("service DvKelvaneSvc +[^ ]+\n"));

  const Json::Value json = OkJson({"version"});
  EXPECT_EQ(json["clientVersion"], "1.0");
  EXPECT_NE(json["serviceVersion"].asString(), "");
  // Comparing the whole list also fails on an added member. JsonCpp returns the names in sorted
  // order.
  EXPECT_EQ(json.getMemberNames(),
            (std::vector<std::string>{"clientVersion", "sdsGuid", "serviceVersion"}));
  // The two forms come from separate runs, so the identifier must stay the same between them.
  EXPECT_THAT(text, HasSubstr("Store identifier: " + json["sdsGuid"].asString() + "\n"));
}

TEST_F(ManagerSessionTest, ProductsAddedListedAndRemoved) {
  EXPECT_EQ(Ok({"products", "add", "Dravolin", "Tool", "2.0", "en"}),
            "Added product Dravolin&Tool&2.0&en.\n");
  const Json::Value added = OkJson({"products", "add", "Dravolin", "Suite", "10.1", "fr"});
  EXPECT_EQ(added["operation"], "AddProductInfo");
  EXPECT_EQ(added["result"], true);
  EXPECT_EQ(added["upi"], "Dravolin&Suite&10.1&fr");

  // Differs from the stored product only in the fourth part, which is not in the key, so it counts
  // as the same product.
  EXPECT_THAT(False({"products", "add", "Dravolin", "Tool", "2.0", "de"}),
              HasSubstr("AddProductInfo(\"Dravolin&Tool&2.0&de\") returned false"));

  const std::vector<std::string> lines = Lines(Ok({"products", "list"}));
  // A header, a rule, two products and the summary.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "A         B      C     D   UPI");
  EXPECT_EQ(lines[1], "--------  -----  ----  --  ----------------------");
  // Suite comes before Tool although it was added later: the list follows the keys. Each column is
  // as wide as its longest cell, with two spaces between columns.
  EXPECT_EQ(lines[2], "Dravolin  Suite  10.1  fr  Dravolin&Suite&10.1&fr");
  EXPECT_EQ(lines[3], "Dravolin  Tool   2.0   en  Dravolin&Tool&2.0&en");
  EXPECT_EQ(lines[4], "2 products");

  const Json::Value listed = OkJson({"products", "list"});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1], Parsed(R"({"upiPart1":"Dravolin","upiPart2":"Tool","upiPart3":"2.0",
                                   "upiPart4":"en","upi":"Dravolin&Tool&2.0&en"})"));

  // The product was added with "en" but is removed by its first three parts.
  EXPECT_EQ(Ok({"products", "remove", "Dravolin", "Tool", "2.0"}),
            "Removed product Dravolin&Tool&2.0 and its assets of type 5.\n");
  EXPECT_EQ(OkJson({"products", "list"}).size(), 1u);
  // A fourth part may be given; the key is the first three.
  EXPECT_THAT(False({"products", "remove", "Dravolin", "Tool", "2.0", "en"}),
              HasSubstr("RemoveProductInfo(\"Dravolin&Tool&2.0\") returned false"));
}

TEST_F(ManagerSessionTest, AssetsFromInlineFileAndStandardInput) {
  // The comment in the file must be accepted, and the id of 99 must give way to the one on the
  // command line.
  const std::string file =
      File("fix.json", "{\n  // an update\n  \"name\": \"Fix\",\n  \"id\": 99\n}\n");
  EXPECT_EQ(Ok({"assets", "add", "5", "U1", "--state", "2", "@" + file}), "Added asset 5&U1.\n");
  // A single "-" takes the document from standard input.
  Ok({"assets", "add", "5", "U2", "-s", "2", "-"}, "{\"name\":\"Patch\"}");
  Ok({"assets", "add", "7", "N1", "--state", "1", "{\"name\":\"Note\"}"});

  const Json::Value u1 = OkJson({"assets", "get", "5", "U1"});
  // The number 99 has become the string "U1", and type and state have been added to the document
  // from the arguments.
  EXPECT_EQ(u1, Parsed(R"({"type":"5","id":"U1","state":"2",
                           "document":{"id":"U1","name":"Fix","state":"2","type":"5"}})"));
  EXPECT_EQ(
      Ok({"assets", "get", "5", "U2"}),
      "Type  Id  State\n----  --  -----\n5     U2  2\n"
      "{\n  \"id\": \"U2\",\n  \"name\": \"Patch\",\n  \"state\": \"2\",\n  \"type\": \"5\"\n}\n");

  const std::vector<std::string> lines = Lines(Ok({"assets", "list"}));
  // A header, a rule, three assets and the summary.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_THAT(lines[0], ContainsRegex("^Type +Id +State +UPI +Document$"));
  EXPECT_THAT(lines[2], ContainsRegex("^5 +U1 +2 +\\{\"id\":\"U1\",\"name\":\"Fix\""));
  EXPECT_EQ(lines[5], "3 assets");

  struct Filter {
    Words arguments;
    std::vector<std::string> ids;
  };
  // Two filters must both match: the only asset in state 1 has type 7, so asking for type 5 as
  // well leaves none. An empty list is still a success.
  const std::vector<Filter> filters = {
      {{"--type", "5"}, {"U1", "U2"}},
      {{"--state", "1"}, {"N1"}},
      {{"--type", "5", "--state", "1"}, {}},
  };
  for (const auto& filter : filters) {
    Words arguments = {"assets", "list"};
    arguments.insert(arguments.end(), filter.arguments.begin(), filter.arguments.end());
    std::vector<std::string> ids;
    for (const auto& asset : OkJson(arguments)) ids.push_back(asset["id"].asString());
    EXPECT_EQ(ids, filter.ids) << filter.arguments[0];
  }

  // The key 5&U1 is taken, and add does not overwrite. Without --state the state is passed as an
  // empty text, which the message shows.
  EXPECT_THAT(False({"assets", "add", "5", "U1", "{}"}),
              HasSubstr("AddAsset(type \"5\", id \"U1\", state \"\") returned false"));

  EXPECT_EQ(Ok({"assets", "state", "5", "U1", "3"}), "Set the state of asset 5&U1 to 3.\n");
  EXPECT_EQ(OkJson({"assets", "get", "5", "U1"})["state"], "3");
  // Setting the state of an asset that does not exist fails rather than creating it.
  EXPECT_THAT(False({"assets", "state", "5", "U9", "3"}),
              HasSubstr("SetAssetState(type \"5\", id \"U9\", state \"3\") returned false"));

  EXPECT_EQ(Ok({"assets", "replace", "5", "U2", "--state", "4", "{\"size\":\"7\"}"}),
            "Replaced asset 5&U2.\n");
  // The old member "name" is gone, so replace puts a new document in place of the old one instead
  // of merging the two; id, type and state are filled in again.
  EXPECT_EQ(OkJson({"assets", "get", "5", "U2"})["document"],
            Parsed(R"({"id":"U2","size":"7","state":"4","type":"5"})"));

  EXPECT_EQ(Ok({"assets", "remove", "5", "U1"}), "Removed asset 5&U1.\n");
  const std::string gone = False({"assets", "get", "5", "U1"});
  EXPECT_THAT(gone, HasSubstr("GetAsset(type \"5\", id \"U1\") returned false"));
  EXPECT_THAT(gone, HasSubstr("returned false: refused by the service: NOT_FOUND: no item under "
                              "the key."));
  // A second removal returns false, as there is nothing left to remove.
  False({"assets", "remove", "5", "U1"});
}

// Adds one product and five assets chosen so that each rule of the updates listing has an asset
// that it lets through or holds back.
class UpdateDetailsTest : public ManagerSessionTest {
 protected:
  void SetUp() override {
    ManagerSessionTest::SetUp();
    // A skip or fatal failure in the base setup returns only from that function, so it has to be
    // asked for here before the manager is run.
    if (IsSkipped() || HasFatalFailure()) return;
    Ok({"products", "add", "Dravolin", "Tool", "2.0", "en"});
    const std::string upi = "\"upi\":\"Dravolin&Tool&2.0&en\"";
    // The one asset with every member that the listing shows. It has two files, to tell whether
    // the first is the one reported.
    Ok({"assets", "add", "5", "U1", "--state", "2",
        "{" + upi +
            ",\"updateId\":\"U1\",\"name\":\"Fix\",\"displayName\":\"Security fix\","
            "\"severity\":\"high\",\"releaseDate\":\"2026-12-01\",\"shortDesc\":\"Closes a hole\","
            "\"relNotesUrl\":\"https://example.com/notes\",\"files\":[{\"name\":\"fix.exe\","
            "\"type\":\"exe\",\"url\":\"https://example.com/fix.exe\",\"size\":\"1024\"},"
            "{\"name\":\"second.exe\"}]}"});
    // Belongs to the product and has type 5; only its state of 14 keeps it out.
    Ok({"assets", "add", "5", "U2", "--state", "14", "{" + upi + ",\"updateId\":\"U2\"}"});
    // The name holds a character of two bytes and one of four in UTF-8; the latter needs a
    // surrogate pair in the library's 16-bit texts.
    Ok({"assets", "add", "2", "D1", "--state", "1",
        "{" + upi + ",\"name\":\"Caf\xC3\xA9 driver \xF0\x9F\x98\x80\"}"});
    Ok({"assets", "add", "7", "N1", "--state", "1", "{" + upi + "}"});
    // Has a type that the product's other assets use but a different UPI, so it must not show up
    // among them.
    Ok({"assets", "add", "2", "X1", "--state", "1", "{\"upi\":\"Other&Tool&2.0&en\"}"});
  }

  std::vector<std::string> Ids(Words arguments) {
    std::vector<std::string> ids;
    for (const auto& detail : OkJson(arguments)) ids.push_back(detail["id"].asString());
    return ids;
  }
};

TEST_F(UpdateDetailsTest, EveryTypeUnlessExcludedAndNeverInState14) {
  // In the order of the asset keys type&id.
  const Words product = {"updates", "Dravolin", "Tool", "2.0", "en"};
  struct Case {
    Words exclude;
    std::vector<std::string> ids;
  };
  // The keys 2&D1, 5&U1 and 7&N1 give the order of the ids. A list with a comma and a repeated
  // option must exclude the same types. U2 and X1 appear in no case.
  const std::vector<Case> cases = {
      {{}, {"D1", "U1", "N1"}},           {{"--exclude", "5"}, {"D1", "N1"}},
      {{"--exclude", "7"}, {"D1", "U1"}}, {{"--exclude", "5,7"}, {"D1"}},
      {{"-x", "7", "-x", "5"}, {"D1"}},
  };
  for (const auto& c : cases) {
    Words arguments = product;
    arguments.insert(arguments.end(), c.exclude.begin(), c.exclude.end());
    // The vector is tested first because back() must not be called on an empty one.
    EXPECT_EQ(Ids(arguments), c.ids) << (c.exclude.empty() ? "none" : c.exclude.back());
  }
}

TEST_F(UpdateDetailsTest, DetailsCarryTheFirstFileAndTextsBeyondAscii) {
  const Json::Value details = OkJson({"updates", "Dravolin", "Tool", "2.0", "en", "-x", "7"});
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0]["name"], "Caf\xC3\xA9 driver \xF0\x9F\x98\x80");
  // D1 has no files, and its file members come back as empty texts instead of being left out.
  EXPECT_EQ(details[0]["fileName"], "");
  // The whole object is compared, so any trace of second.exe would fail the test.
  EXPECT_EQ(details[1], Parsed(R"({"id":"U1","name":"Fix","displayName":"Security fix",
      "severity":"high","type":"5","releaseDate":"2026-12-01","shortDesc":"Closes a hole",
      "relNotesUrl":"https://example.com/notes","fileName":"fix.exe","fileType":"exe",
      "fileUrl":"https://example.com/fix.exe","fileSize":"1024"})"));

  const std::vector<std::string> lines =
      Lines(Ok({"updates", "Dravolin", "Tool", "2.0", "en", "--exclude", "7"}));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_THAT(lines[0], ContainsRegex("^Id +Type +Name +Display name +Severity +Released +File "
                                      "+File type +Size$"));
  // The row ends right after the name: empty cells at the end leave no trailing spaces.
  EXPECT_THAT(lines[2], ContainsRegex("^D1 +2 +Caf\xC3\xA9 driver \xF0\x9F\x98\x80$"));
  EXPECT_THAT(lines[3], ContainsRegex("^U1 +5 +Fix +Security fix +high +2026-12-01 +fix\\.exe "
                                      "+exe +1024$"));
  EXPECT_EQ(lines[4], "2 updates of Dravolin&Tool&2.0&en");
  // Columns line up: every row's second column starts where its header does.
  EXPECT_EQ(lines[2].find(" 2 ") + 1, lines[0].find("Type"));

  // An unknown product is not an error; the listing is empty and the run succeeds.
  EXPECT_EQ(Lines(Ok({"updates", "No", "Such", "Product", "x"})).back(),
            "0 updates of No&Such&Product&x");
}

TEST_F(UpdateDetailsTest, RemovingAProductRemovesItsType5AssetsOnly) {
  Ok({"products", "remove", "Dravolin", "Tool", "2.0"});
  std::vector<std::string> left;
  for (const auto& asset : OkJson({"assets", "list"})) {
    left.push_back(asset["type"].asString() + "&" + asset["id"].asString());
  }
  // Both U1 and U2 are gone, the latter in spite of its state. D1 and N1 stay although their
  // product no longer exists, and X1 belongs to another product.
  EXPECT_EQ(left, (std::vector<std::string>{"2&D1", "2&X1", "7&N1"}));
}

TEST_F(ManagerSessionTest, GenericItemsCreatedFoundReadQueriedAndDeleted) {
  // The comment between the members is accepted on input but is not stored, as the later get
  // shows.
  EXPECT_EQ(Ok({"create", "_Notes", "welcome", "{\"text\":\"hello\", /* kept */ \"n\":1}"}),
            "Created \"welcome\" in _Notes.\n");
  // An item may be an array as well as an object.
  Ok({"create", "_Notes", "numbers", "-"}, "[1,2,3]\n");
  const std::string query = File("query.json", "{\"text\":\"hello\"}");
  // The collection and key are already in use, and create leaves the stored item as it is.
  EXPECT_THAT(False({"create", "_Notes", "welcome", "{}"}),
              HasSubstr("CreateItem(collection \"_Notes\", key \"welcome\") returned false"));

  EXPECT_EQ(Ok({"find", "_Notes", "welcome"}), "Found an item under \"welcome\" in _Notes.\n");
  EXPECT_THAT(False({"find", "_Notes", "missing"}),
              HasSubstr("FindItem(collection \"_Notes\", key \"missing\") returned false"));

  // Printed in the order of the member names, so "n" comes before "text" although it was given
  // last.
  EXPECT_EQ(Ok({"get", "_Notes", "welcome"}), "{\n  \"n\": 1,\n  \"text\": \"hello\"\n}\n");
  EXPECT_EQ(OkJson({"get", "_Notes", "numbers"}),
            Parsed(R"({"collection":"_Notes","key":"numbers","value":[1,2,3]})"));
  False({"get", "_Notes", "missing"});

  EXPECT_EQ(
      Lines(Ok({"query", "_Notes", "--key", "welcome"})),
      (std::vector<std::string>{"Key      Value", "-------  ----------------------",
                                "welcome  {\"n\":1,\"text\":\"hello\"}", "1 item in _Notes"}));
  // The projection keeps only the chosen member, and wraps its value in an array: "hello" becomes
  // ["hello"].
  EXPECT_EQ(OkJson({"query", "_Notes", "--query", "@" + query, "--projection", "{\"text\":\"1\"}"}),
            Parsed(R"([{"collection":"_Notes","key":"welcome","value":{"text":["hello"]}}])"));
  // A query that matches nothing gives an empty array and exit code 0, unlike find and get, which
  // return false for a missing key.
  EXPECT_EQ(OkJson({"query", "_Notes", "-q", "-"}, "{\"text\":\"bye\"}").size(), 0u);
  // The query that the usage hint offers lists every item.
  EXPECT_EQ(Lines(Ok({"query", "_Notes", "--query", "{}"})).back(), "2 items in _Notes");

  EXPECT_EQ(Ok({"delete", "_Notes", "welcome"}), "Deleted \"welcome\" from _Notes.\n");
  False({"find", "_Notes", "welcome"});
  EXPECT_THAT(False({"delete", "_Notes", "welcome"}),
              HasSubstr("DeleteItem(collection \"_Notes\", key \"welcome\") returned false"));
}

TEST_F(ManagerSessionTest, UpdateAppliesItsOperationsInTheOrderGivenAcrossItems) {
  Ok({"create", "_Notes", "a", "{\"text\":\"hello\",\"n\":\"1\"}"});
  Ok({"create", "_Notes", "b", "{}"});
  // On "a" the tags grow to x and y=z, then lose x; "gone" is set and unset again. On "b" the
  // unset of "kept" comes before its set, so the value stays. In any other order these results
  // would differ. Seven operations on "a" and three on "b" make the ten reported.
  const Json::Value done =
      OkJson({"update", "_Notes",   "a",      "--set",  "text=bye",   "--push", "tags=x",
              "--push", "tags=y=z", "--pull", "tags=x", "--unset",    "n",      "--set",
              "gone=1", "--unset",  "gone",   "--item", "_Notes",     "b",      "--unset",
              "kept",   "--set",    "kept=2", "--set",  "deep.path=v"});
  EXPECT_EQ(done, Parsed(R"({"operation":"UpdateItem","result":true,"items":2,"operations":10})"));
  // The value pushed as tags=y=z is split at the first "=", which leaves "y=z" as the text.
  EXPECT_EQ(OkJson({"get", "_Notes", "a"})["value"], Parsed(R"({"tags":["y=z"],"text":"bye"})"));
  // A dot in the name makes a nested object, and removing "kept" before it exists is no error.
  EXPECT_EQ(OkJson({"get", "_Notes", "b"})["value"], Parsed(R"({"deep":{"path":"v"},"kept":"2"})"));

  // One item that does not exist fails the whole request, and nothing changes.
  const std::string err = False({"update", "_Notes", "a", "--set", "text=changed", "--item",
                                 "_Notes", "missing", "--set", "x=1"});
  EXPECT_THAT(err, HasSubstr("UpdateItem(2 items, 2 operations) returned false"));
  // The first item was valid, yet its change must not remain when the second one fails.
  EXPECT_EQ(OkJson({"get", "_Notes", "a"})["value"]["text"], "bye");
}

// After a false the error line carries the service's "_ERROR" and "_MESSAGE", read from the
// wire log, or says that the library sent nothing.
TEST_F(ManagerSessionTest, AFalseSaysWhyTheServiceRefused) {
  // Two megabytes of text, 2 << 20 characters. The document goes through a file, as it would be
  // too long for one argument.
  const std::string big = File("big.json", "{\"text\":\"" + std::string(2 << 20, 'x') + "\"}");
  EXPECT_THAT(False({"create", "notes", "big", "@" + big}),
              ContainsRegex("CreateItem\\(collection \"notes\", key \"big\"\\) returned false: "
                            "refused by the service: TOO_LARGE: [^\n]+\\.\n"
                            "  What to do: store less at once: [^\n]+--max-reply-bytes\\.\n"));
  Ok({"create", "notes", "k", "{}"});
  // The refusal comes from the service, in contrast to the refused product below, for which no
  // request is made.
  EXPECT_THAT(False({"create", "notes", "k", "{}"}),
              HasSubstr("refused by the service: ALREADY_EXISTS: the key exists"));
  // A refused update changed nothing, and the manager says so.
  EXPECT_THAT(
      False({"update", "notes", "k", "--set", "a=1", "--item", "notes", "gone", "--set", "b=2"}),
      HasSubstr("refused by the service: NOT_FOUND: no item under the key \"gone\".\n"
                "  Note: nothing has been changed"));
  // A part that holds the separator would make the UPI ambiguous: A&B as the first part gives five
  // parts instead of four. The library returns false before sending, so there is no reply to
  // quote.
  const std::string refused = False({"products", "add", "A&B", "C", "D", "E"});
  EXPECT_THAT(refused, HasSubstr("AddProductInfo(\"A&B&C&D&E\") returned false: nothing was sent: "
                                 "the library refused the arguments.\n"
                                 "  This can mean: a part holds \"&\""));
  // With --log the reason comes from that file, and the log keeps growing.
  const std::string log = (folder_ / "wire.log").string();
  Ok({"--log", log, "version"});
  const std::string err = False({"--log", log, "delete", "notes", "missing"});
  EXPECT_THAT(err, HasSubstr("refused by the service: NOT_FOUND"));
  EXPECT_THAT(err, HasSubstr("The wire log " + log + " shows"));
  // Two runs with one request and one reply each make four lines; the second run added to the file
  // instead of replacing it.
  EXPECT_EQ(Lines(ReadText(log)).size(), 4u);
}

TEST_F(ManagerSessionTest, AStoredMemberOfTheWrongTypeExitsWithThree) {
  // The generic create stores the number 5 as the id, where listing assets needs a string.
  Ok({"create", "_Asset", "5&X", "{\"id\":5,\"type\":\"5\",\"state\":\"1\"}"});
  const ProcessResult result = RunManager({"assets", "list"});
  // An error raised while reading the reply has its own exit code, apart from the 1 of an
  // operation that returned false.
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_THAT(result.err, HasSubstr("ListAssets(type filter \"\", state filter \"\") raised an "
                                    "error: Type is not convertible to string"));
  // The listing fails as a whole; no part of a table is printed first.
  EXPECT_EQ(result.out, "");
}

TEST_F(ManagerSessionTest, TheWireLogHoldsTheExchange) {
  const std::string log = (folder_ / "wire.log").string();
  // Here --log follows the subcommand, and further down it precedes it; both places are accepted.
  Ok({"version", "--log", log});
  const std::vector<std::string> lines = Lines(ReadText(log));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "SDK S:{\"_COMMAND\":\"VERSION\",\"_PROTOCOL\":\"SDS-V1\"}");
  EXPECT_THAT(lines[1], ContainsRegex("^SDK R:\\{.*\"_ERROR\":\"SUCCESS\""));
  // Each run appends its exchanges.
  False({"--log", log, "find", "_Notes", "x"});
  EXPECT_EQ(Lines(ReadText(log)).size(), 4u);
}

// The manager started by LaunchManager: a mount namespace of this test process lays an
// installation record over the real /etc, naming a folder that holds the manager.
class LaunchTest : public ManagerSessionTest {
 protected:
  void SetUp() override {
    ManagerSessionTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    install_ = folder_ / "install";
    std::filesystem::create_directories(install_);
    // A link is enough: the folder then holds the manager under the expected name without a copy
    // of it.
    std::filesystem::create_symlink(DVKELVANE_EXE, install_ / "DvKelvane");
    // Lies only in the installation folder, so that a relative path can show where the launched
    // manager runs.
    std::ofstream(install_ / "marker.json") << "{\"from\":\"the installation folder\"}";
    // Overlayfs needs both folders on one file system, and the second one empty for its own use.
    // Writes to /etc end up in the first and leave the real files alone.
    const std::filesystem::path upper = folder_ / "etc-upper", work = folder_ / "etc-work";
    std::filesystem::create_directories(upper);
    std::filesystem::create_directories(work);
    const std::string options =
        "lowerdir=/etc,upperdir=" + upper.string() + ",workdir=" + work.string();
    // The order matters. The new namespace comes first, then the mounts are made private
    // throughout, so that the overlay laid last does not spread to the rest of the system.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("overlay", "/etc", "overlay", 0, options.c_str()) != 0) {
      DVK_CANNOT_RUN_HERE("cannot lay a record over /etc here");
    }
    // Set only once the overlay is in place; otherwise TearDown would try to detach the real /etc.
    mounted_ = true;
    std::filesystem::create_directories("/etc/dvkelvane");
    std::ofstream("/etc/dvkelvane/location") << install_.string() << "\n";
  }

  void TearDown() override {
    // Detached before the base class removes the folders beneath the overlay. MNT_DETACH lets this
    // succeed even while a process still has a file there open.
    if (mounted_) umount2("/etc", MNT_DETACH);
    ManagerSessionTest::TearDown();
  }

  // Waits until the launched manager has stored the item; false after ten seconds.
  bool EventuallyFound(const std::string& collection, const std::string& key) {
    for (int i = 0; i < 100; ++i) {
      // The launch returns without waiting for the manager it started, so the item has to be
      // polled for. Any exit code but 0 counts as not there yet.
      if (RunManager({"find", collection, key}).exitCode == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::filesystem::path install_;
  bool mounted_ = false;
};

TEST_F(LaunchTest, TheLaunchedManagerRunsItsParametersInTheInstallationFolder) {
  // The parameters are one argument with spaces in it, which the launched manager must receive as
  // separate words.
  const Json::Value launched = OkJson({"launch", "create _Launched marker @marker.json"});
  EXPECT_EQ(launched, Parsed(R"({"operation":"LaunchManager","result":true,
                                 "parameters":"create _Launched marker @marker.json"})"));
  // @marker.json is found only when the working folder is the installation folder.
  ASSERT_TRUE(EventuallyFound("_Launched", "marker"));
  EXPECT_EQ(OkJson({"get", "_Launched", "marker"})["value"]["from"], "the installation folder");

  // Without parameters the message says only that the start was asked for, not that the
  // application is running.
  EXPECT_EQ(Ok({"launch"}), "Asked for the manager application to be started.\n");
}

}  // namespace
}  // namespace dvkelvane_test
