/*
 * Checks how update operations change a JSON document in memory, without a store. An operator's
 * text goes through ParseUpdateOperator and a dotted path through SplitPath into a FieldOperation,
 * which ApplyOperation applies alone and ApplyOperations applies as part of a list. The list form
 * also draws on a count of elements it may still touch, which the caller keeps from one call to
 * the next. Results are compared as compact JSON text, so the number 1 and the string "1" are told
 * apart.
 */
#include "store/update_operation.h"

#include <gtest/gtest.h>

#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "store/member_path.h"
#include "store/request_limits.h"

namespace dvksvc {
namespace {

TEST(UpdateOperationTest, EachOperatorOnEachShapeOfMember) {
  // New values are strings: $set with 1 stores "1", and $pull of "1" from ["1",1] leaves the
  // number. Where the path leads nowhere, $unset and $pull succeed and change nothing, while $set
  // and $push create the missing objects and lists. $set cannot go through a string, nor $push or
  // $pull act on a member that is not an array.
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
    // Each case parses its own document, since ApplyOperation changes it in place.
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

// Builds an operation from the enum value directly, so the tests below do not depend on the
// parsing of operator texts.
FieldOperation Operation(const char* path, UpdateOperator op, const char* value) {
  FieldOperation operation;
  operation.names = SplitPath(path);
  operation.op = op;
  operation.new_value = value;
  return operation;
}

// Pulls in a row share one pass per array; the order of the operations still decides.
TEST(UpdateOperationTest, ARunOfPullsGivesWhatThePullsOneByOneGive) {
  constexpr auto kPull = UpdateOperator::kPull;
  constexpr auto kPush = UpdateOperator::kPush;
  // The cases start from l = [x,y,x,z]. Pulling x and then pushing x leaves one x at the end;
  // pushing first leaves none, as the pull takes the new one too. In the last case "l.a" runs into
  // an array and "o.l" does not exist, and both pulls pass without effect.
  const struct {
    std::vector<FieldOperation> operations;
    const char* result;
  } cases[] = {
      {{Operation("l", kPull, "x"), Operation("m", kPull, "y"), Operation("l", kPull, "z")},
       R"({"l":["y"],"m":["x","z"]})"},
      {{Operation("l", kPull, "x"), Operation("l", kPush, "x")},
       R"({"l":["y","z","x"],"m":["x","y","z"]})"},
      {{Operation("l", kPush, "x"), Operation("l", kPull, "x")},
       R"({"l":["y","z"],"m":["x","y","z"]})"},
      {{Operation("l", kPull, "x"), Operation("l.a", kPull, "y"), Operation("o.l", kPull, "x")},
       R"({"l":["y","z"],"m":["x","y","z"]})"},
  };
  for (const auto& c : cases) {
    Json::Value document;
    ASSERT_TRUE(sdswire::ParseJson(R"({"l":["x","y","x","z"],"m":["x","y","z"]})", document));
    // Far more than the 7 elements of the two arrays, so the limit plays no part here.
    std::size_t elements_left = 100;
    ASSERT_TRUE(ApplyOperations(document, c.operations, elements_left).ok());
    EXPECT_EQ(sdswire::ToCompactJson(document), c.result);
  }
}

TEST(UpdateOperationTest, PullsPastTheElementsLeftAreRefusedNamingTheLimit) {
  Json::Value document;
  ASSERT_TRUE(sdswire::ParseJson(R"({"l":["x","y","x","z"]})", document));
  const std::vector<FieldOperation> pulls = {Operation("l", UpdateOperator::kPull, "x"),
                                             Operation("l", UpdateOperator::kPull, "y")};
  // Exactly enough for one pass over the four elements. Two separate passes would need 4 and then
  // 2 more, so success with 0 left shows that both pulls shared one.
  std::size_t elements_left = 4;
  ASSERT_TRUE(ApplyOperations(document, pulls, elements_left).ok());
  EXPECT_EQ(elements_left, 0u);

  // One element, "z", is still in the array and none may be touched, so even a pull that would
  // remove nothing is refused. The document stays as it was.
  const Status refused = ApplyOperations(document, pulls, elements_left);
  EXPECT_EQ(refused.code, ErrorCode::kBadUpdate);
  // The message names the general limit kMaxTouchedElements, not the smaller count this test
  // passed in.
  EXPECT_NE(refused.message.find(std::to_string(kMaxTouchedElements)), std::string::npos)
      << refused.message;
  EXPECT_EQ(sdswire::ToCompactJson(document), R"({"l":["z"]})");
}

TEST(UpdateOperationTest, OnlyTheEightOperatorTextsAreOperators) {
  UpdateOperator op;
  for (const char* text :
       {"$set", "$SET", "$unset", "$UNSET", "$push", "$PUSH", "$pull", "$PULL"}) {
    EXPECT_TRUE(ParseUpdateOperator(text, op)) << text;
  }
  // Operators are all lower or all upper case: mixed case is refused, and spaces around the text
  // are not trimmed.
  for (const char* text : {"", "$Set", "set", " $set", "$set ", "$inc"}) {
    EXPECT_FALSE(ParseUpdateOperator(text, op)) << text;
  }
}

}  // namespace
}  // namespace dvksvc
