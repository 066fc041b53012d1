// `DvKelvane ui` over real HTTP against the real service on a fresh store: every route of
// the JSON API, its errors, and the refusals that keep other programs and pages out.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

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
#include "ui_process.h"

namespace dvkelvane_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A text that does not parse fails the test but does not stop it, so the checks after it still run
// on whatever value came back. The text itself is printed with the failure.
Json::Value Parsed(const std::string& text) {
  Json::Value value;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(text, value)) << text;
  return value;
}

std::string ReadText(const std::filesystem::path& path) {
  return dvk_test::ReadFile(path.string());
}

// The document of asset 5&U1, which SetUp stores in state 2. Its UPI is that of the product added
// just before it, and the tests rely on its name, its severity "critical" and its file size "10".
const char kUpdateU1[] =
    R"({"upi":"Dravolin&Tool&2.0&en","updateId":"U1","name":"tool-2.0.1","severity":"critical",)"
    R"("files":[{"name":"tool.msi","type":"msi","url":"https://e.example/tool.msi","size":"10"}]})";

// Each test gets a service on an empty folder, one product, one asset and a running `ui` process.
// Tests send requests through client_ and check the store through RunManager, which starts a
// separate process and so does not depend on what the HTTP API claims.
class UiApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!dvk_test::HaveServiceBinary())
      DVK_CANNOT_RUN_HERE("the service DvKelvaneSvc was not built");
    if (!dvk_test::EnterPrivateNetwork() || !BringLoopbackUp())
      DVK_CANNOT_RUN_HERE(
          "needs a private network namespace with loopback: root, or user namespaces");
    dir_ = std::make_unique<dvk_test::TempDir>();
    folder_ = dir_->path();
    service_ = dvk_test::StartOnDefaultEndpoint(folder_.string());
    ASSERT_TRUE(service_->serving()) << ReadText(folder_ / "service.log");
    // The store is filled through the command line before the `ui` process starts, so the first
    // request of a test already finds the product and the asset.
    ASSERT_EQ(RunManager({"products", "add", "Dravolin", "Tool", "2.0", "en"}).exitCode, 0);
    ASSERT_EQ(RunManager({"assets", "add", "5", "U1", "--state", "2", kUpdateU1}).exitCode, 0);

    ui_ = std::make_unique<UiProcess>(std::vector<std::string>{"ui", "--no-open"});
    // The address is known only from the first line that the process prints, since no port is
    // given to it. A port of 0 means that the line held no usable address.
    const std::string line = ui_->FirstLine();
    address_ = ParseUiAddress(line);
    ASSERT_NE(address_.port, 0) << "first line: " << line << "\n" << ui_->err();
    ASSERT_EQ(address_.token.size(), 64u);
    host_ = "127.0.0.1:" + std::to_string(address_.port);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", address_.port);
  }

  // GoogleTest runs this after a failed or skipped SetUp too, so ui_ may still be null here.
  void TearDown() override {
    if (ui_) {
      EXPECT_EQ(ui_->Stop(), 0) << ui_->err();
      // The token is on the first line of standard output, and nowhere else.
      EXPECT_EQ(ui_->out().find(address_.token), ui_->out().rfind(address_.token));
      EXPECT_THAT(ui_->err(), Not(HasSubstr(address_.token)));
    }
    // Things go in the reverse order of their creation: the client before its server, the manager
    // before the service, and the folder last because the service works in it.
    client_.reset();
    ui_.reset();
    service_.reset();
    dir_.reset();
  }

  // The headers of a request that must be let in. Tests of refusals start from these or build
  // their own set with one thing changed.
  httplib::Headers Admitted() const {
    return {{"X-DvKelvane-Token", address_.token}, {"Origin", "http://" + host_}};
  }

  // The result is empty when no reply came at all, so tests assert it before they look at the
  // status or the body.
  httplib::Result Get(const std::string& path) { return client_->Get(path.c_str(), Admitted()); }

  httplib::Result Post(const std::string& path, const std::string& body) {
    return client_->Post(path.c_str(), Admitted(), body, "application/json");
  }

  std::unique_ptr<dvk_test::TempDir> dir_;
  std::filesystem::path folder_;
  std::unique_ptr<dvk_test::ServiceProcess> service_;
  std::unique_ptr<UiProcess> ui_;
  UiAddress address_;
  std::string host_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(UiApiTest, ReadingRoutesAnswerFromTheStore) {
  auto version = Get("/api/version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  EXPECT_EQ(version->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_FALSE(Parsed(version->body)["serviceVersion"].asString().empty()) << version->body;
  EXPECT_THAT(Parsed(version->body)["sdsGuid"].asString(), StartsWith("{"));

  auto products = Get("/api/products");
  ASSERT_TRUE(products);
  EXPECT_EQ(Parsed(products->body)["items"][0]["upi"].asString(), "Dravolin&Tool&2.0&en");
  // The one product fits on the first page, so there is no further page to lead to.
  EXPECT_TRUE(Parsed(products->body)["next"].isNull());

  // Every type unless asked otherwise, as on the command line.
  const std::string product = "upiPart1=Dravolin&upiPart2=Tool&upiPart3=2.0&upiPart4=en";
  auto with = Get("/api/updates?" + product);
  ASSERT_TRUE(with);
  const Json::Value updates = Parsed(with->body)["items"];
  ASSERT_EQ(updates.size(), 1u) << with->body;
  EXPECT_EQ(updates[0]["severity"].asString(), "critical");
  // The size is not a member of the document itself; it stands in the entry under "files" and is
  // given back as text.
  EXPECT_EQ(updates[0]["fileSize"].asString(), "10");
  EXPECT_EQ(updates[0]["state"].asString(), "2");
  // U1 is of type 5, so asking for type 7 only, or for no type, must leave it out.
  for (const char* include : {"7", "none"}) {
    auto without = Get("/api/updates?" + product + "&include=" + include);
    ASSERT_TRUE(without);
    EXPECT_EQ(Parsed(without->body)["items"].size(), 0u) << include;
  }

  auto assets = Get("/api/assets?type=5&state=2");
  ASSERT_TRUE(assets);
  ASSERT_EQ(Parsed(assets->body)["items"].size(), 1u) << assets->body;
  EXPECT_EQ(Parsed(assets->body)["items"][0]["document"]["name"].asString(), "tool-2.0.1");
  // A state that begins with "-" is a value like any other.
  auto negative = Get("/api/assets?state=-1");
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->status, 200) << negative->body;
  EXPECT_EQ(Parsed(negative->body)["items"].size(), 0u);

  // Decoded, the key is 5&U1 and the projection is {"name":"1"}. The "&" of the key has to be sent
  // as %26, or it would end the parameter after "5".
  auto query = Get("/api/query?collection=_Asset&key=5%26U1&projection=%7B%22name%22%3A%221%22%7D");
  ASSERT_TRUE(query);
  const Json::Value items = Parsed(query->body);
  ASSERT_EQ(items.size(), 1u) << query->body;
  EXPECT_EQ(items[0]["key"].asString(), "5&U1");
  // A projected member comes back as an array of the values found, hence the index 0.
  EXPECT_EQ(items[0]["value"]["name"][0].asString(), "tool-2.0.1");
}

TEST_F(UiApiTest, AssetsComeInPagesAndAreFoundByIdOrName) {
  // Together with U1 from SetUp this makes four assets of type 5: U1 in state 2 and three in state
  // 3. Only the three new ones have a display name.
  for (const char* id : {"U2", "U3", "U4"}) {
    ASSERT_EQ(RunManager({"assets", "add", "5", id, "--state", "3",
                          std::string(R"({"upi":"Dravolin&Tool&2.0&en","name":"n-)") + id +
                              R"(","displayName":"Shown )" + id + R"("})"})
                  .exitCode,
              0);
  }
  // Pages of two, in key order, to the end; "next" leads on and is null at the end.
  std::vector<std::string> keys;
  std::string after;
  // Four assets at two a page need only a few requests. The bound of five keeps a "next" that
  // never becomes null from looping for ever.
  for (int page = 0; page < 5; ++page) {
    std::string escaped = after;  // an asset key: type&id
    // On the first page the text is empty and nothing is replaced. Afterwards it is a key such as
    // 5&U2, whose single "&" must be sent as %26.
    if (escaped.find('&') != std::string::npos) escaped.replace(escaped.find('&'), 1, "%26");
    auto reply = Get("/api/assets?type=5&limit=2&after=" + escaped);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    const Json::Value body = Parsed(reply->body);
    EXPECT_LE(body["items"].size(), 2u);
    for (const auto& item : body["items"])
      keys.push_back(item["type"].asString() + "&" + item["id"].asString());
    if (body["next"].isNull()) break;
    after = body["next"].asString();
  }
  // Comparing the whole list shows the order and also that no asset is repeated or skipped where
  // one page meets the next.
  EXPECT_EQ(keys, (std::vector<std::string>{"5&U1", "5&U2", "5&U3", "5&U4"}));

  struct Search {
    const char* text;
    const char* filter;
    std::vector<std::string> ids;
  };
  const Search searches[] = {
      {"U3", "", {"U3"}},          // by id
      {"n-U2", "", {"U2"}},        // by name
      {"Shown%20U4", "", {"U4"}},  // by display name
      {"U3", "&state=2", {}},      // with the filters as well
      {"nothing-such", "", {}},
  };
  for (const Search& search : searches) {
    SCOPED_TRACE(search.text);
    auto reply = Get(std::string("/api/assets?search=") + search.text + search.filter);
    ASSERT_TRUE(reply);
    std::vector<std::string> ids;
    // The value needs a name of its own: a range-for directly over the "items" of a temporary
    // would walk through a document that is already destroyed.
    const Json::Value found = Parsed(reply->body)["items"];
    for (const auto& item : found) ids.push_back(item["id"].asString());
    EXPECT_EQ(ids, search.ids) << reply->body;
  }

  // One call for every count.
  auto overview = Get("/api/overview");
  ASSERT_TRUE(overview);
  ASSERT_EQ(overview->status, 200) << overview->body;
  const Json::Value counts = Parsed(overview->body);
  EXPECT_EQ(counts["products"].asUInt64(), 1u);
  EXPECT_EQ(counts["assets"].asUInt64(), 4u);
  // Comparing the printed form checks the order of the states and the members of each entry at
  // once. The counts 1 and 3 add up to the four assets.
  EXPECT_EQ(counts["assetsByState"].toStyledString(),
            Parsed(R"([{"state":"2","count":1},{"state":"3","count":3}])").toStyledString());
  // U1 alone has the severity "critical"; the three added here have no severity. Moving U1 to
  // state 14 must therefore bring the count to 0.
  EXPECT_EQ(counts["critical"].asUInt64(), 1u);
  // An applied critical update is not counted.
  ASSERT_EQ(RunManager({"assets", "state", "5", "U1", "14"}).exitCode, 0);
  auto after14 = Get("/api/overview");
  ASSERT_TRUE(after14);
  EXPECT_EQ(Parsed(after14->body)["critical"].asUInt64(), 0u);

  // The values lie just below and just above the accepted range, below zero, and outside numbers
  // altogether. Each must be refused by name rather than replaced by a default.
  for (const char* limit : {"0", "501", "-1", "x"}) {
    auto reply = Get(std::string("/api/assets?limit=") + limit);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400) << limit;
    EXPECT_THAT(Parsed(reply->body)["error"]["message"].asString(), HasSubstr("\"limit\""));
  }
}

// Each change is made over HTTP and then looked up with a command of its own, so a reply of 200
// without an effect on the store would fail the test.
TEST_F(UiApiTest, ChangingRoutesChangeTheStore) {
  auto added =
      Post("/api/products/add",
           R"({"upiPart1":"Dravolin","upiPart2":"Suite","upiPart3":"10","upiPart4":"fr"})");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->status, 200) << added->body;
  EXPECT_EQ(Parsed(added->body)["operation"].asString(), "AddProductInfo");
  EXPECT_THAT(RunManager({"products", "list"}).out, HasSubstr("Dravolin&Suite&10&fr"));

  auto state = Post("/api/assets/state", R"({"type":"5","id":"U1","state":"3"})");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200) << state->body;
  EXPECT_EQ(Parsed(RunManager({"--json", "assets", "get", "5", "U1"}).out)["state"].asString(),
            "3");

  auto removedAsset = Post("/api/assets/remove", R"({"type":"5","id":"U1"})");
  ASSERT_TRUE(removedAsset);
  EXPECT_EQ(removedAsset->status, 200) << removedAsset->body;
  EXPECT_EQ(RunManager({"assets", "get", "5", "U1"}).exitCode, 1);

  // The fourth part is left out, yet the product that was added with "fr" must be gone: three
  // parts are enough to name what is removed.
  auto removed =
      Post("/api/products/remove", R"({"upiPart1":"Dravolin","upiPart2":"Suite","upiPart3":"10"})");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 200) << removed->body;
  EXPECT_THAT(RunManager({"products", "list"}).out, Not(HasSubstr("Suite")));
}

TEST_F(UiApiTest, ErrorsNameTheOperationAndTheServicesReason) {
  // One changing request and the error it must give. The status tells the two groups apart: 422
  // when the service refused, 400 when the manager stopped the request itself.
  struct Case {
    const char* path;
    const char* body;
    int status;
    const char* operation;
    const char* message;
    const char* serviceError;  // the service's "_ERROR", for a false
  };
  const Case cases[] = {
      // Refused by the service.
      {"/api/products/add",
       R"({"upiPart1":"Dravolin","upiPart2":"Tool","upiPart3":"2.0","upiPart4":"en"})", 422,
       "AddProductInfo", "AddProductInfo(\"Dravolin&Tool&2.0&en\") returned false",
       "ALREADY_EXISTS"},
      {"/api/assets/state", R"({"type":"5","id":"NOPE","state":"3"})", 422, "SetAssetState",
       "refused by the service: NOT_FOUND: no item under the key \"5&NOPE\"", "NOT_FOUND"},
      // Refused before anything is sent, as on the command line.
      {"/api/assets/state", R"({"type":"5","id":"U1","state":""})", 400, "SetAssetState",
       "\"state\" must not be empty", nullptr},
      {"/api/products/add", "not json", 400, "AddProductInfo", "must be a JSON object", nullptr},
      {"/api/assets/remove", R"({"type":5,"id":"U1"})", 400, "RemoveAsset",
       "\"type\" of the request body must be a text", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    auto reply = Post(c.path, c.body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << reply->body;
    const Json::Value error = Parsed(reply->body)["error"];
    EXPECT_EQ(error["operation"].asString(), c.operation);
    EXPECT_THAT(error["message"].asString(), HasSubstr(c.message));
    // The prefix that belongs to the command line's error output must not reach the JSON message.
    EXPECT_THAT(error["message"].asString(), Not(StartsWith("DvKelvane: ")));
    if (c.serviceError != nullptr) {
      EXPECT_EQ(error["serviceError"].asString(), c.serviceError);
      EXPECT_THAT(error["reason"].asString(),
                  StartsWith(std::string("refused by the service: ") + c.serviceError));
    } else {
      // Nothing was sent to the service in these cases, so there must be no reason that claims to
      // come from it.
      EXPECT_FALSE(error.isMember("reason"));
    }
  }
  // A document is only ever the text itself: "@FILE" and "-" read no file.
  const std::string secret = (folder_ / "secret.json").string();
  // As a query this content would match asset 5&U1. If the file were read, the key would appear in
  // the reply, which is what the loop below looks for; "%40" is the "@" in front of the path.
  std::ofstream(secret) << R"({"type":"5"})";
  for (const std::string& document : {"%40" + secret, std::string("-")}) {
    auto reply = Get("/api/query?collection=_Asset&query=" + document);
    ASSERT_TRUE(reply);
    EXPECT_THAT(reply->status, ::testing::AnyOf(400, 422)) << reply->body;
    EXPECT_THAT(reply->body, Not(HasSubstr("5&U1")));
  }
  // The asset is untouched by every refused change.
  EXPECT_EQ(Parsed(RunManager({"--json", "assets", "get", "5", "U1"}).out)["state"].asString(),
            "2");
}

TEST_F(UiApiTest, RequestsWithoutTheTokenFromOurHostAndOriginAreRefused) {
  const std::string token = address_.token;
  const std::string origin = "http://" + host_;
  // The wrong token has the same length and is made of hexadecimal digits, so only its value can
  // give it away. Should the real token happen to be all "f", "e" is used instead.
  const std::string wrong =
      std::string(token.size(), 'f') == token ? std::string(64, 'e') : std::string(64, 'f');
  struct Case {
    const char* name;
    const char* method;
    std::string path;
    httplib::Headers headers;
  };
  const std::string change = "/api/assets/state";
  const Case cases[] = {
      {"no token", "GET", "/api/products", {}},
      {"a wrong token", "GET", "/api/products", {{"X-DvKelvane-Token", wrong}}},
      // The token is taken from its header only: a browser sends cookies to every port.
      {"the token as a cookie",
       "GET",
       "/api/products",
       {{"Cookie", "dvkelvane_token_" + std::to_string(address_.port) + "=" + token}}},
      {"the token as a query", "GET", "/api/products?token=" + token, {}},
      {"the page from a foreign Host", "GET", "/", {{"Host", "rebind.example"}}},
      {"a foreign Host (DNS rebinding)",
       "GET",
       "/api/products",
       {{"X-DvKelvane-Token", token}, {"Host", "rebind.example:" + std::to_string(address_.port)}}},
      {"our name on another port",
       "GET",
       "/api/products",
       {{"X-DvKelvane-Token", token}, {"Host", "127.0.0.1:1"}}},
      {"a cross-origin POST",
       "POST",
       change,
       {{"X-DvKelvane-Token", token}, {"Origin", "http://attacker.example"}}},
      {"a POST without Origin", "POST", change, {{"X-DvKelvane-Token", token}}},
      {"a POST from the other name of our host",
       "POST",
       change,
       {{"X-DvKelvane-Token", token},
        {"Origin", "http://localhost:" + std::to_string(address_.port)}}},
      {"a POST without the token", "POST", change, {{"Origin", origin}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body asks for state 9, a value used nowhere else in this test, so a change that slipped
    // through would be seen in the store at the end.
    auto reply = std::string(c.method) == "POST"
                     ? client_->Post(c.path.c_str(), c.headers,
                                     R"({"type":"5","id":"U1","state":"9"})", "application/json")
                     : client_->Get(c.path.c_str(), c.headers);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 403) << reply->body;
    EXPECT_THAT(Parsed(reply->body)["error"]["message"].asString(), StartsWith("refused: "));
    // A refusal must not repeat the token, even when the request carried the right one.
    EXPECT_THAT(reply->body, Not(HasSubstr(token)));
    EXPECT_FALSE(reply->has_header("Access-Control-Allow-Origin"));
  }
  // Changes only by POST: a GET of a change route changes nothing.
  auto get = client_->Get((change + "?type=5&id=U1&state=9").c_str(), Admitted());
  ASSERT_TRUE(get);
  EXPECT_NE(get->status, 200);
  EXPECT_EQ(Parsed(RunManager({"--json", "assets", "get", "5", "U1"}).out)["state"].asString(),
            "2");
  // The other name of this host is ours too.
  auto localhost = client_->Get(
      "/api/version",
      {{"X-DvKelvane-Token", token}, {"Host", "localhost:" + std::to_string(address_.port)}});
  ASSERT_TRUE(localhost);
  EXPECT_EQ(localhost->status, 200);
}

// Without an Access-Control-Allow-Origin header a browser does not let a page of another origin
// read the reply, even to a request that carried the right token.
TEST_F(UiApiTest, NoReplyInvitesOtherOrigins) {
  httplib::Headers foreign = Admitted();
  // The headers are a multimap: without the erase, emplace would add a second Origin beside the
  // right one.
  foreign.erase("Origin");
  foreign.emplace("Origin", "http://attacker.example");
  auto read = client_->Get("/api/products", foreign);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->has_header("Access-Control-Allow-Origin"));
  // A browser sends such an OPTIONS request before a cross-origin POST with a header of its own,
  // and drops the POST unless the reply allows it.
  auto preflight = client_->Options("/api/assets/state", foreign);
  ASSERT_TRUE(preflight);
  EXPECT_NE(preflight->status, 200);
  EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Methods"));
}

TEST_F(UiApiTest, ThePageIsServedWithoutTheTokenAndNothingSetsACookie) {
  // The page's files hold nothing of the store; a navigation cannot carry a header.
  for (const std::string& path : {std::string("/"), "/?token=" + address_.token}) {
    // No headers are passed, as when a person types the address. The second path carries the token
    // in the query, and even then it must not be turned into a cookie.
    auto page = client_->Get(path.c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_FALSE(page->has_header("Set-Cookie"));
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_THAT(page->body, HasSubstr("<script src=\"/app.js\""));
    EXPECT_THAT(page->get_header_value("Content-Security-Policy"), HasSubstr("script-src 'self'"));
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
  }
  auto script = client_->Get("/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  // The script is served to anyone who asks without the token, so the token must not be written
  // into it.
  EXPECT_THAT(script->body, Not(HasSubstr(address_.token)));
  auto products = Get("/api/products");
  ASSERT_TRUE(products);
  EXPECT_EQ(products->status, 200);
  EXPECT_FALSE(products->has_header("Set-Cookie"));
  auto missing = client_->Get("/nothing.html");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// Connects to the server without sending anything; -1 on failure.
int IdleConnection(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    return fd;
  }
  // A socket that was opened but could not connect is closed here, so that the caller has nothing
  // to release when it gets -1.
  if (fd >= 0) close(fd);
  return -1;
}

// Sends request whole on a connection of its own and returns all that the server sent back
// before it closed. (The sending side stays open: the server answers no peer that has
// closed it.)
std::string RawExchange(int port, const std::string& request) {
  const int fd = IdleConnection(port);
  if (fd < 0) return "";
  std::size_t sent = 0;
  while (sent < request.size()) {
    // The server may answer and close before it has read a large body. MSG_NOSIGNAL turns that
    // into an error return instead of a signal that would end the test.
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // Not an early exit: the server may already have sent its reply, so reading goes on with what
    // is there.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buffer[4096];
  // Ends when the server closes or on an error, keeping what came before. Requests therefore ask
  // for "Connection: close", or this would wait for the server to give up the connection.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return reply;
}

// A server that gave each silent connection a worker until it spoke would leave none for the real
// request. The test opens 128 such connections, times one request beside them, and then waits for
// the server to drop them.
TEST_F(UiApiTest, IdleConnectionsNeitherDelayTheApiNorStay) {
  std::vector<int> idle;
  for (int i = 0; i < 128; ++i) {
    const int fd = IdleConnection(address_.port);
    ASSERT_GE(fd, 0) << "connection " << i;
    idle.push_back(fd);
  }
  usleep(100 * 1000);  // the server has taken them all
  const auto start = std::chrono::steady_clock::now();
  auto version = Get("/api/version");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  // Expected in a few milliseconds; beside 128 idle connections it took seconds once.
  EXPECT_LT(took.count(), 2000);
  std::printf("GetVersion beside 128 idle connections: %lld ms\n",
              static_cast<long long>(took.count()));
  // Each idle connection is closed by the server's read deadline.
  for (int fd : idle) {
    // A connection closed by the other side counts as readable, and recv then returns 0. Each one
    // gets up to 10 seconds; a poll result of 0 would mean that the server still holds it.
    pollfd ready{fd, POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 10000), 1);
    char byte;
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
    close(fd);
  }
}

TEST_F(UiApiTest, BodiesPastOneMebibyteAreRefusedInChunksToo) {
  // The header block is left open, without the blank line at its end, so that each case can add
  // the header that tells how its body is measured.
  const std::string head = "POST /api/assets/state HTTP/1.1\r\nHost: " + host_ +
                           "\r\nOrigin: http://" + host_ +
                           "\r\nX-DvKelvane-Token: " + address_.token +
                           "\r\nContent-Type: application/json\r\nConnection: close\r\n";
  // Encodes a body in HTTP chunks: the size in hexadecimal, the data, and a chunk of size 0 at the
  // end. The small body of 34 bytes in chunks of 8 becomes four chunks of "8" and one of "2".
  auto chunked = [](const std::string& body, std::size_t chunk) {
    std::string encoded;
    for (std::size_t at = 0; at < body.size(); at += chunk) {
      const std::string part = body.substr(at, chunk);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      encoded += size + part + "\r\n";
    }
    return encoded + "0\r\n\r\n";
  };
  // A body of the right form just past the limit: 1 MiB of blanks inside the object.
  const std::string large =
      R"({"type":"5","id":"U1","state":"9")" + std::string(1 << 20, ' ') + "}";
  // The small body sets state 7 and the large one 9, so the store shows which of them was carried
  // out.
  const std::string small = R"({"type":"5","id":"U1","state":"7"})";
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  };
  // The large body has 1,048,610 bytes, 34 more than 1 MiB. In chunks of 65,536 that is 16 full
  // chunks and one of 34 bytes, so no single chunk is too large and only their sum passes the
  // limit.
  const Case cases[] = {
      {"in chunks, too large", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(large, 65536),
       "HTTP/1.1 413 "},
      {"with its length, too large",
       head + "Content-Length: " + std::to_string(large.size()) + "\r\n\r\n" + large,
       "HTTP/1.1 413 "},
      {"in chunks, small", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(small, 8),
       "HTTP/1.1 200 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(RawExchange(address_.port, c.request), StartsWith(c.status));
  }
  // Only the small one reached the store.
  EXPECT_EQ(Parsed(RunManager({"--json", "assets", "get", "5", "U1"}).out)["state"].asString(),
            "7");
}

TEST_F(UiApiTest, APortInUseIsReportedAndEndsTheManager) {
  UiProcess second({"ui", "--no-open", "--port", std::to_string(address_.port)});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_THAT(second.err(),
              HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(address_.port)));
  // The first line with the address and token must not be printed by a manager that is not
  // listening.
  EXPECT_EQ(second.out(), "");
}

TEST_F(UiApiTest, WithoutNoOpenTheBrowserGetsAFileThatOnlyThisUserCanRead) {
  // xdg-open stands in for the person's browser: it writes down what it was asked to open,
  // and a copy of that file.
  const std::filesystem::path bin = folder_ / "bin";
  std::filesystem::create_directories(bin);
  const std::filesystem::path opened = folder_ / "opened.txt";
  // The script writes the arguments to a temporary name, copies the page, and only then renames
  // the first file. Once opened.txt exists, both files are therefore complete.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << opened.string()
                                  << ".tmp && cat \"$1\" > " << opened.string() << ".page && mv "
                                  << opened.string() << ".tmp " << opened.string() << "\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = getenv("PATH");
  UiProcess opening({"ui"}, {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")});
  const std::string line = opening.FirstLine();
  const UiAddress address = ParseUiAddress(line);
  ASSERT_NE(address.port, 0) << line;
  // Waits up to 5 seconds, in steps of 10 ms, since the script runs in a process of its own. If it
  // never finishes, the check for an empty text below stops the test.
  for (int i = 0; i < 500 && !std::filesystem::exists(opened); ++i) usleep(10000);
  std::string launcher = ReadText(opened);
  ASSERT_FALSE(launcher.empty());
  launcher.pop_back();  // the line feed
  // The command line names a file, and holds no secret.
  EXPECT_THAT(launcher, Not(HasSubstr(address.token)));
  namespace fs = std::filesystem;
  // The whole mode is compared, so the file must be exactly 0600 and its folder 0700; a right for
  // the group or for others fails the test.
  EXPECT_EQ(fs::status(launcher).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(fs::path(launcher).parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  // The file sends the browser on to the address of the first line.
  EXPECT_THAT(ReadText(opened.string() + ".page"), HasSubstr("content=\"0;url=" + line + "\""));
  EXPECT_EQ(opening.Stop(), 0);
  // The folder made for the launcher file must be gone once the manager has stopped, and the token
  // in the file with it.
  EXPECT_FALSE(fs::exists(fs::path(launcher).parent_path()));
}

}  // namespace
}  // namespace dvkelvane_test
