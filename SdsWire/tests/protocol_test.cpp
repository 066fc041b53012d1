/*
 * Checks the wire texts of the protocol by calling the sdswire functions directly, with no service
 * running and no state shared between tests. Operator texts go through the parser, and requests
 * and replies are compared with whole literal strings, so a change in member order, spacing or
 * escaping fails here. The length that is computed for a single item is held against the bytes
 * FindReply really writes.
 */
#include "sdswire/protocol.h"

#include <gtest/gtest.h>

#include <string_view>

#include "sdswire/compact_json.h"
#include "sdswire/endpoint.h"
#include "sdswire/reply_text.h"

namespace {

using sdswire::UpdateOperator;

TEST(UpdateOperators, EightTextsNameFourOperators) {
  struct Case {
    const char* text;
    UpdateOperator op;
    bool takes_value;
  } cases[] = {
      {"$set", UpdateOperator::kSet, true},      {"$SET", UpdateOperator::kSet, true},
      {"$unset", UpdateOperator::kUnset, false}, {"$UNSET", UpdateOperator::kUnset, false},
      {"$push", UpdateOperator::kPush, true},    {"$PUSH", UpdateOperator::kPush, true},
      {"$pull", UpdateOperator::kPull, true},    {"$PULL", UpdateOperator::kPull, true},
  };
  for (const auto& c : cases) {
    // Starting from kPull means a parser that returns true without setting op fails in the six
    // rows that expect another operator.
    UpdateOperator op = UpdateOperator::kPull;
    ASSERT_TRUE(sdswire::ParseUpdateOperator(c.text, op)) << c.text;
    EXPECT_EQ(op, c.op) << c.text;
    EXPECT_EQ(sdswire::TakesNewValue(op), c.takes_value) << c.text;
  }
  // Near misses: the whole text must match, in one of the two casings, with no blanks around it.
  for (const char* text : {"", "$", "set", "$Set", "$set ", " $set", "$sets", "$inc"}) {
    UpdateOperator op = UpdateOperator::kPull;
    EXPECT_FALSE(sdswire::ParseUpdateOperator(text, op)) << text;
  }
}

// The service answers this exact text without parsing it.
TEST(NewRequest, WritesTheEnvelopeInCompactForm) {
  EXPECT_EQ(sdswire::ToCompactJson(sdswire::NewRequest(sdswire::kVersionCommand)),
            R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})");
}

TEST(ReplyText, FramesAreCompactJsonInByteOrder) {
  EXPECT_EQ(sdswire::SuccessReply(), R"({"_ERROR":"SUCCESS"})");
  // An empty message leaves out "_MESSAGE" altogether.
  EXPECT_EQ(sdswire::ErrorReply(sdswire::ErrorCode::kNotFound, ""), R"({"_ERROR":"NOT_FOUND"})");
  EXPECT_EQ(sdswire::ErrorReply(sdswire::ErrorCode::kBadRequest, "a \"b\""),
            R"({"_ERROR":"BAD_REQUEST","_MESSAGE":"a \"b\""})");
  EXPECT_EQ(sdswire::VersionReply("1.0", "{g}"),
            R"({"_DATA":"1.0","_ERROR":"SUCCESS","_SDSGUID":"{g}"})");
  sdswire::FindReply find("c\n");
  // The values are JSON text and go in as they stand, so {} and [1] come out unquoted, while the
  // collection and the keys are escaped as strings.
  ASSERT_TRUE(find.Add("k1", "{}"));
  ASSERT_TRUE(find.Add("k\"2", "[1]"));
  EXPECT_EQ(find.Finish(), R"({"_COLLECTION":"c\n","_DATA":[{"_DATA":{},"_KEY":"k1"},{"_DATA":[1],)"
                           R"("_KEY":"k\"2"}],"_ERROR":"SUCCESS"})");
}

// The store refuses an item by the single-item length; FindReply must agree to the byte.
TEST(ReplyText, SingleItemLengthIsWhatFindReplyWrites) {
  // The tab, both quotes and the backslash grow when escaped, at least four bytes in total, so a
  // length taken from the raw sizes would fall short.
  const std::string collection = "_Asset\t";
  const std::string key = "5&\"U\\100\"";
  const std::string value = R"({"name":"x"})";
  const std::size_t bytes = sdswire::SingleItemFindReplyBytes(collection, key, value);
  sdswire::FindReply exact(collection, bytes);
  ASSERT_TRUE(exact.Add(key, value));
  EXPECT_EQ(exact.Finish().size(), bytes);
  // With one byte less the item is refused, and the refusal leaves no trace: Finish still gives a
  // complete frame with an empty list.
  sdswire::FindReply short_by_one(collection, bytes - 1);
  EXPECT_FALSE(short_by_one.Add(key, value));
  EXPECT_EQ(short_by_one.Finish(), R"({"_COLLECTION":"_Asset\t","_DATA":[],"_ERROR":"SUCCESS"})");
}

TEST(EndpointNameOfPipe, TakesTheNameAfterThePipePrefix) {
  std::string_view name;
  ASSERT_TRUE(sdswire::EndpointNameOfPipe(sdswire::kPipeName, &name));
  EXPECT_EQ(name, sdswire::kEndpointName);
  // The prefix must match in full, in this casing, and a name must follow it.
  for (const char* bad :
       {"", "\\\\.\\pipe\\", "\\\\.\\pipe", "KelvaneServiceRequestManager", "\\\\.\\PIPE\\x"}) {
    EXPECT_FALSE(sdswire::EndpointNameOfPipe(bad, &name)) << bad;
  }
}

}  // namespace
