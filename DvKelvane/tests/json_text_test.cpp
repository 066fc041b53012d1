// The manager's pretty form of documents, which people read in `get` and `assets get`.
#include <gtest/gtest.h>

#include "json_text.h"

namespace dvkelvane {
namespace {

TEST(PrettyJson, NestsContainersOnTheirMemberLineAndKeepsUtf8) {
  Json::Value document;
  ASSERT_TRUE(ParseDocument(
      R"({"b":[1,{"x":"caf\u00e9 \"q\""},[]],"a":{},"c":{"d":null,"e":true},"f":-1.5})", document));
  EXPECT_EQ(PrettyJson(document),
            "{\n"
            "  \"a\": {},\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": \"caf\xC3\xA9 \\\"q\\\"\"\n"
            "    },\n"
            "    []\n"
            "  ],\n"
            "  \"c\": {\n"
            "    \"d\": null,\n"
            "    \"e\": true\n"
            "  },\n"
            "  \"f\": -1.5\n"
            "}");
}

TEST(PrettyJson, ScalarsAndEmptyContainersStayOnOneLine) {
  EXPECT_EQ(PrettyJson(Json::Value("abc")), "\"abc\"");
  EXPECT_EQ(PrettyJson(Json::Value(Json::arrayValue)), "[]");
  // A Json::Value made without arguments is null.
  EXPECT_EQ(PrettyJson(Json::Value()), "null");
}

TEST(ParseDocument, AcceptsWhatTheLibraryAcceptsAndNothingElse) {
  // Reused by all the parses below, so the member must be checked before the next one overwrites
  // it.
  Json::Value value;
  EXPECT_TRUE(ParseDocument("{/* c */ \"a\": 1} // end", value));
  EXPECT_EQ(value["a"], 1);
  // A document need not be an object or array; a bare number will do.
  EXPECT_TRUE(ParseDocument("5", value));
  EXPECT_FALSE(ParseDocument("", value));
  EXPECT_FALSE(ParseDocument("{", value));
  EXPECT_FALSE(ParseDocument("not json", value));
}

}  // namespace
}  // namespace dvkelvane
