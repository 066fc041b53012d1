// Requests that a well-behaved client never sends, over a real socket: each gets its error
// reply or a close, and the service goes on serving.
#include <gtest/gtest.h>

#include <string>

#include "integration_fixture.h"
#include "sdswire/json_read.h"

namespace dvksvc_test {
namespace {

constexpr const char* kVersion = dvk_test::kVersionRequest;

class BadRequestTest : public LiveServiceTest {};

TEST_F(BadRequestTest, EachGetsItsErrorAndTheServiceGoesOnServing) {
  const struct {
    const char* name;
    std::string request;
    bool end_request;
    std::string code;
  } cases[] = {
      {"garbage", "\x01\x02 garbage", false, "BAD_REQUEST"},
      {"half a request, then the write side closed", R"({"_COMMAND":"VERSION","_PRO)", true,
       "BAD_REQUEST"},
      {"nothing at all", "", true, "(no reply)"},
      {"wrong protocol", R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V0"})", false,
       "UNSUPPORTED_PROTOCOL"},
      {"unknown command", R"({"_COMMAND":"DROP","_PROTOCOL":"SDS-V1"})", false, "UNKNOWN_COMMAND"},
      {"wrong member types",
       R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1","_COLLECTION":["c"],"_KEY":1,"_VALUE":{}})",
       false, "BAD_REQUEST"},
      {"nesting deeper than any reader takes", std::string(200000, '['), false, "BAD_REQUEST"},
      {"nesting the scanner takes but the parser does not",
       std::string(2000, '[') + std::string(2000, ']'), false, "BAD_REQUEST"},
      {"a number at the top, ended by the close", "12345", true, "BAD_REQUEST"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(RawExchange(endpoint_, c.request, c.end_request)), c.code) << c.name;
    EXPECT_EQ(ErrorOf(Exchange(kVersion)), "SUCCESS") << "after " << c.name;
  }
}

TEST_F(BadRequestTest, ARequestOverSixtyFourMebibytesIsRefused) {
  std::string huge = R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1","_COLLECTION":"c","_KEY":"k",)"
                     R"("_VALUE":")";
  huge.append(65u << 20, 'x');
  huge += "\"}";
  bool write_failed = false;
  const std::string reply = RawExchange(endpoint_, huge, false, &write_failed);
  // The reply is there to read unless the service's close overtook it.
  EXPECT_TRUE(ErrorOf(reply) == "TOO_LARGE" || (write_failed && reply.empty())) << reply;
  EXPECT_EQ(ErrorOf(Exchange(kVersion)), "SUCCESS");
  EXPECT_EQ(ErrorOf(Exchange(R"({"_COMMAND":"FIND","_PROTOCOL":"SDS-V1","_COLLECTION":"c",)"
                             R"("_KEY":"k"})")),
            "NOT_FOUND");
}

// Not a bad request: the largest kind of reply, more than the socket buffers hold at once,
// reaches the client whole.
TEST_F(BadRequestTest, AReplyNearTheLimitArrivesWhole) {
  const std::string big(400 * 1024, 'x');
  for (const char* key : {"a", "b"}) {
    ASSERT_EQ(ErrorOf(Exchange(R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1","_COLLECTION":"c",)"
                               R"("_KEY":")" +
                               std::string(key) + R"(","_VALUE":"\")" + big + R"(\""})")),
              "SUCCESS");
  }
  const std::string reply = Exchange(
      R"({"_COMMAND":"FIND","_PROTOCOL":"SDS-V1","_COLLECTION":"c","_KEY":"","_QUERY":{}})");
  EXPECT_GT(reply.size(), 800u * 1024);
  Json::Value parsed;
  ASSERT_TRUE(sdswire::ParseJson(reply, parsed));
  EXPECT_EQ(parsed["_DATA"].size(), 2u);
  EXPECT_EQ(parsed["_DATA"][1]["_DATA"].asString(), big);
}

}  // namespace
}  // namespace dvksvc_test
