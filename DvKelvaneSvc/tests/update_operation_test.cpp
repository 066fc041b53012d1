#include "store/update_operation.h"

#include <gtest/gtest.h>

#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "store/member_path.h"

namespace dvksvc {
namespace {

TEST(UpdateOperationTest, EachOperatorOnEachShapeOfMember) {
  const struct {
    const char* document;
    const char* path;
    const char* op;
    const char* value;
    const char* result;  // nullptr: the operation cannot apply
  } cases[] = {
      {R"({})", "a.b.c", "$set", "1", R"({"a":{"b":{"c":"1"}}})"},
      {R"({"a":[1]})", "a", "$SET", "x", R"({"a":"x"})"},
      {R"({"a":"s"})", "a.b", "$set", "x", nullptr},
      {R"([1])", "a", "$set", "x", nullptr},
      {R"({"a":1,"b":2})", "a", "$unset", "", R"({"b":2})"},
      {R"({"b":2})", "a.x", "$UNSET", "", R"({"b":2})"},
      {R"({"a":"s"})", "a.x", "$unset", "", R"({"a":"s"})"},
      {R"({})", "l", "$push", "x", R"({"l":["x"]})"},
      {R"({"l":[1,"x"]})", "l", "$PUSH", "x", R"({"l":[1,"x","x"]})"},
      {R"({})", "o.l", "$push", "x", R"({"o":{"l":["x"]}})"},
      {R"({"l":"x"})", "l", "$push", "x", nullptr},
      {R"({"l":["x",1,"y","x",["x"]]})", "l", "$pull", "x", R"({"l":[1,"y",["x"]]})"},
      {R"({"l":["1",1]})", "l", "$PULL", "1", R"({"l":[1]})"},
      {R"({})", "l", "$pull", "x", R"({})"},
      {R"({"l":{"x":1}})", "l", "$pull", "x", nullptr},
  };
  for (const auto& c : cases) {
    Json::Value document;
    ASSERT_TRUE(sdswire::ParseJson(c.document, document));
    FieldOperation operation;
    operation.names = SplitPath(c.path);
    ASSERT_TRUE(ParseUpdateOperator(c.op, operation.op)) << c.op;
    operation.new_value = c.value;
    const dvksvc::Status applied = ApplyOperation(document, operation);
    if (c.result == nullptr) {
      EXPECT_EQ(applied.code, dvksvc::ErrorCode::kBadUpdate)
          << c.document << " " << c.op << " " << c.path;
      EXPECT_FALSE(applied.message.empty());
    } else {
      EXPECT_TRUE(applied.ok()) << c.document << " " << c.op << " " << c.path << ": "
                                << applied.message;
      EXPECT_EQ(sdswire::ToCompactJson(document), c.result);
    }
  }
}

TEST(UpdateOperationTest, OnlyTheEightOperatorTextsAreOperators) {
  UpdateOperator op;
  for (const char* text :
       {"$set", "$SET", "$unset", "$UNSET", "$push", "$PUSH", "$pull", "$PULL"}) {
    EXPECT_TRUE(ParseUpdateOperator(text, op)) << text;
  }
  for (const char* text : {"", "$Set", "set", " $set", "$set ", "$inc"}) {
    EXPECT_FALSE(ParseUpdateOperator(text, op)) << text;
  }
}

}  // namespace
}  // namespace dvksvc
