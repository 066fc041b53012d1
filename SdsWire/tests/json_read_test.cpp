/*
 * Checks the helpers around JsonCpp's reader: parsing with failure as a plain result, member and
 * text access that tolerates other types to a set degree, and limits on nesting. A failed parse
 * must leave the target null, so targets start with or keep an older value that would show
 * through. The nesting tests first pin the count on its own and then the parse that is bounded by
 * it.
 */
#include "sdswire/json_read.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ParseJson, AcceptsWhatTheDefaultReaderAccepts) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"null", true},
      {"5", true},
      {"\"abc\"", true},
      {"[1,2]", true},
      {"{}", true},
      {"{\"a\":1}xyz", true},
      {"// c\n{}", true},
      {"", false},
      {"   ", false},
      {"/* only */", false},
      {"{", false},
      {"[", false},
      {"{\"a\" /*c*/ : 1}", false},
  };
  for (const auto& c : cases) {
    // The 7 makes the null check below meaningful: a target left untouched by a failed parse would
    // still hold it.
    Json::Value v(7);
    EXPECT_EQ(sdswire::ParseJson(c.text, v), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_TRUE(v.isNull()) << c.text;
    }
  }
}

TEST(ParseJson, TooDeepIsAFailedParse) {
  Json::Value v;
  EXPECT_FALSE(sdswire::ParseJson(std::string(2000, '[') + std::string(2000, ']'), v));
  EXPECT_TRUE(v.isNull());
}

// JsonCpp's own lookup by name is an error on arrays, strings and numbers, so Member has to test
// the type first and answer null.
TEST(Member, ReadsOnlyFromObjects) {
  Json::Value object;
  ASSERT_TRUE(sdswire::ParseJson(R"({"a":"x","n":null})", object));
  EXPECT_EQ(sdswire::Member(object, "a").asString(), "x");
  EXPECT_TRUE(sdswire::Member(object, "missing").isNull());
  for (const char* text : {"null", "[1]", "\"a\"", "5", "true"}) {
    Json::Value v;
    ASSERT_TRUE(sdswire::ParseJson(text, v));
    EXPECT_TRUE(sdswire::Member(v, "a").isNull()) << text;
  }
}

TEST(ReadText, StringsNullAndBooleansOnly) {
  EXPECT_EQ(sdswire::ReadText(Json::Value("abc")), "abc");
  EXPECT_EQ(sdswire::ReadText(Json::Value(std::string("a\0b", 3))), std::string("a\0b", 3));
  EXPECT_EQ(sdswire::ReadText(Json::Value()), "");
  EXPECT_EQ(sdswire::ReadText(Json::Value(true)), "true");
  EXPECT_EQ(sdswire::ReadText(Json::Value(false)), "false");
  for (const Json::Value& v : {Json::Value(2), Json::Value(2u), Json::Value(2.5),
                               Json::Value(Json::arrayValue), Json::Value(Json::objectValue)}) {
    try {
      sdswire::ReadText(v);
      // Reached only when ReadText returns for a number or a container instead of throwing.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Type is not convertible to string");
    }
  }
}

TEST(NestsDeeperThan, CountsBracketsOutsideStringsAndCommentsOfTheFirstValue) {
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  const struct {
    std::string text;
    std::size_t depth;  // the deepest limit that text exceeds is depth - 1
  } cases[] = {
      {"5", 0},
      {"\"[[[\"", 0},
      {"[]", 1},
      {R"([{"a":[]}])", 3},
      {R"(["[", "\"[", {"b\\":"}", "c":[1]}])", 3},
      {"/* [[[ */ [ // [[\n [ ] ]", 2},
      {"[[]] [[[[]]]]", 2},  // what follows the first value is not read
      {"{\"a\":1} trailing [[[", 1},
      {"5 [[[[", 0},
      {"[[[", 3},    // unfinished: still counted
      {"[/ [[", 3},  // a lone slash: counting goes on
      {"[\"unterminated [[[", 1},
      {deep, 1000},
  };
  // Two calls pin each depth exactly: [{"a":[]}] has depth 3, so it must exceed a limit of 2 and
  // not a limit of 3.
  for (const auto& c : cases) {
    const std::string shown = c.text.substr(0, 40);
    // At depth 0 the subtraction would wrap to the largest size_t, a limit that no text exceeds.
    if (c.depth > 0) {
      EXPECT_TRUE(sdswire::NestsDeeperThan(c.text, c.depth - 1)) << shown;
    }
    EXPECT_FALSE(sdswire::NestsDeeperThan(c.text, c.depth)) << shown;
  }
}

// One root serves all the calls, so the null checks also show that a refusal clears what an
// earlier successful parse left there.
TEST(ParseJsonNestedAtMost, RefusesTooDeepTextsBeforeParsing) {
  Json::Value root(5);
  EXPECT_EQ(sdswire::ParseJsonNestedAtMost("[[[1]]]", 2, root), sdswire::ParseOutcome::kTooDeep);
  EXPECT_TRUE(root.isNull());
  EXPECT_EQ(sdswire::ParseJsonNestedAtMost("[[[1]]]", 3, root), sdswire::ParseOutcome::kParsed);
  EXPECT_EQ(root[0][0][0], 1);
  EXPECT_EQ(sdswire::ParseJsonNestedAtMost("[[[1]]", 3, root), sdswire::ParseOutcome::kNotJson);
  EXPECT_TRUE(root.isNull());
  // Found by fuzzing: after a lone slash the reader reads on where the count stops, and
  // builds three levels.
  const std::string lone_slash(
      "        {\"n\t\0\":{\"\":\"2\"}//\n//\n/]\"\r-\r\rtyUUUUUUUUUUUUUU;\\\"\":"
      "{\"\\\"AyY\":{}}}}-\r\r\"\0{\xfd}-",
      80);
  // The same bytes are refused at 2 and parsed at 3, so the limit holds for the levels the reader
  // builds, even where the count alone falls short.
  EXPECT_EQ(sdswire::ParseJsonNestedAtMost(lone_slash, 2, root), sdswire::ParseOutcome::kTooDeep);
  EXPECT_TRUE(root.isNull());
  EXPECT_EQ(sdswire::ParseJsonNestedAtMost(lone_slash, 3, root), sdswire::ParseOutcome::kParsed);
}

}  // namespace
