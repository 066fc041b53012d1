/*
 * Checks the scanner that finds where one JSON value ends in a stream of bytes. Tables of texts
 * with their expected verdicts go through a shared helper that feeds each text in many splits, so
 * state carried from one Feed to the next is tested along with the grammar. Complete values are
 * also cut at the reported end and given to the JSON reader, which must accept them. Separate
 * tests cover the end of input and the nesting limit.
 */
#include "sdswire/json_frame.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstring>
#include <string>

#include "sdswire/json_read.h"

namespace sdswire {
namespace {

using Status = JsonFrameScanner::Status;

// The end counts from the start of the text, leading blanks and comments included: four blanks
// before {"a":1} give 4 + 7 = 11. For other verdicts it is 0 and not looked at.
struct FrameCase {
  std::string text;
  Status status;
  std::size_t value_end;  // when complete
};

// Feeds text in two pieces split at every position, and byte by byte: the verdict must not
// depend on how the bytes arrive, and no prefix that ends before the value is complete.
void ExpectSameVerdictHoweverSplit(const FrameCase& c) {
  for (std::size_t split = 0; split <= c.text.size(); ++split) {
    JsonFrameScanner scanner;
    const Status first = scanner.Feed(std::string_view(c.text).substr(0, split));
    // A split exactly at value_end is left unchecked, since the answer there depends on the value:
    // {} is finished by its own last byte, but 123 may still gain digits until another byte
    // follows.
    if (c.status == Status::kComplete && split < c.value_end) {
      EXPECT_EQ(first, Status::kIncomplete) << c.text << " prefix " << split;
    }
    // When the split falls after the value, the scanner is already complete and must stay so: in
    // {"a":1}{"b":2} split at 10, the second piece may not move the end from 7.
    EXPECT_EQ(scanner.Feed(std::string_view(c.text).substr(split)), c.status)
        << c.text << " split at " << split;
    if (c.status == Status::kComplete) {
      EXPECT_EQ(scanner.value_end(), c.value_end) << c.text;
    }
  }
  JsonFrameScanner scanner;
  // The view covers the loop's own copy of the byte, so the scanner has to take what it needs
  // during the call. An empty text skips the loop and tests the status of a scanner never fed.
  for (char byte : c.text) scanner.Feed(std::string_view(&byte, 1));
  EXPECT_EQ(scanner.status(), c.status) << c.text << " byte by byte";
  if (c.status == Status::kComplete) {
    EXPECT_EQ(scanner.value_end(), c.value_end) << c.text << " byte by byte";
  }
}

TEST(JsonFrameScanner, CompleteValuesEndWhereTheReaderWouldStop) {
  const FrameCase cases[] = {
      {"{}", Status::kComplete, 2},
      {" \t\r\n{\"a\":1}", Status::kComplete, 11},
      {R"({"a":"x\"}"})", Status::kComplete, 12},
      {R"({"a":"\\"})", Status::kComplete, 10},
      {R"([1,[2,{"b":[]}],"]",true,null,false])", Status::kComplete, 36},
      {"/* c } */ {\"a\": // ] \n 1 /**/}", Status::kComplete, 30},
      {"// only a comment\r[0]", Status::kComplete, 21},
      {R"({"a":1}{"b":2})", Status::kComplete, 7},
      {R"("str")", Status::kComplete, 5},
      {"true", Status::kComplete, 4},
      {"null,", Status::kComplete, 4},
      {"123 ", Status::kComplete, 3},
      {"-1.5e+3,", Status::kComplete, 7},
      {"[-0.5E2,1e9]", Status::kComplete, 12},
      {R"({"_DATA":"\u00e9","_ERROR":"SUCCESS"} trailing)", Status::kComplete, 37},
      // Compact strings: ',' and '"' start a name in an object and a value in an array; a
      // quote or backslash in any byte of a long string.
      {R"(["a","b",{"c":"d","e":"f"},"g"])", Status::kComplete, 31},
      {R"({"a name longer than eight":"0123456789abcdef\"0123456789\\","n":"x"})",
       Status::kComplete, 69},
  };
  for (const FrameCase& c : cases) {
    ExpectSameVerdictHoweverSplit(c);
    Json::Value parsed;
    EXPECT_TRUE(ParseJson(c.text.substr(0, c.value_end), parsed)) << c.text;
  }
}

// A lone slash may still open a comment and 12e may still gain an exponent, so neither can be
// refused yet.
TEST(JsonFrameScanner, UnfinishedTextsWaitForMore) {
  const FrameCase cases[] = {
      {"", Status::kIncomplete, 0},
      {"  \n", Status::kIncomplete, 0},
      {"/* open", Status::kIncomplete, 0},
      {"// line", Status::kIncomplete, 0},
      {"/", Status::kIncomplete, 0},
      {R"({"a":)", Status::kIncomplete, 0},
      {R"({"a")", Status::kIncomplete, 0},
      {R"("ab\)", Status::kIncomplete, 0},
      {R"(["a\"])", Status::kIncomplete, 0},
      {"nul", Status::kIncomplete, 0},
      {"[1,", Status::kIncomplete, 0},
      {"12e", Status::kIncomplete, 0},
      {"{\"a\":1 /* } */", Status::kIncomplete, 0},
      {R"({"a":"b",")", Status::kIncomplete, 0},
      {R"({"a":"0123456789abcdef\"0123)", Status::kIncomplete, 0},
  };
  for (const FrameCase& c : cases) ExpectSameVerdictHoweverSplit(c);
}

// The last row is the exception: 1.2.3 is complete at 3, because the number ends before the second
// point and the rest counts as trailing bytes.
TEST(JsonFrameScanner, TextsThatCanNeverBecomeOneValueAreInvalid) {
  const FrameCase cases[] = {
      {"}", Status::kInvalid, 0},
      {"]", Status::kInvalid, 0},
      {"{]", Status::kInvalid, 0},
      {"[}", Status::kInvalid, 0},
      {R"({"a" 1})", Status::kInvalid, 0},
      {"{1:2}", Status::kInvalid, 0},
      {"[1,]", Status::kInvalid, 0},
      {R"({"a":1,})", Status::kInvalid, 0},
      {"[1 2]", Status::kInvalid, 0},
      {R"({"a":1 "b":2})", Status::kInvalid, 0},
      {R"({"a":"b","c","d"})", Status::kInvalid, 0},
      {R"({"a":"b":"c"})", Status::kInvalid, 0},
      {R"(["a":"b"])", Status::kInvalid, 0},
      {"/x", Status::kInvalid, 0},
      {"+1", Status::kInvalid, 0},
      {"nux", Status::kInvalid, 0},
      {"\x01{}", Status::kInvalid, 0},
      {"\f{}", Status::kInvalid, 0},
      {std::string("{\0}", 3), Status::kInvalid, 0},
      {"\xEF\xBB\xBF{}", Status::kInvalid, 0},
      {"1.2.3", Status::kComplete, 3},
  };
  for (const FrameCase& c : cases) ExpectSameVerdictHoweverSplit(c);
}

// Nothing inside a number marks its end, so only the end of input can close 42. An open bracket or
// string, or no value at all, becomes invalid at that moment.
TEST(JsonFrameScanner, FinishCompletesATopLevelNumberOnly) {
  struct {
    const char* text;
    Status status;
  } cases[] = {{"42", Status::kComplete}, {"-", Status::kComplete}, {"", Status::kInvalid},
               {"{", Status::kInvalid},   {"[4", Status::kInvalid}, {"\"4", Status::kInvalid},
               {"{}", Status::kComplete}};
  for (const auto& c : cases) {
    JsonFrameScanner scanner;
    scanner.Feed(c.text);
    EXPECT_EQ(scanner.Finish(), c.status) << c.text;
    if (c.status == Status::kComplete) {
      EXPECT_EQ(scanner.value_end(), std::strlen(c.text)) << c.text;
    }
  }
}

TEST(JsonFrameScanner, NestingIsBounded) {
  JsonFrameScanner scanner;
  EXPECT_EQ(scanner.Feed(std::string(JsonFrameScanner::kMaxNesting, '[')), Status::kIncomplete);
  EXPECT_EQ(scanner.Feed(std::string(JsonFrameScanner::kMaxNesting, ']')), Status::kComplete);
  // Without the reset the scanner would still hold its complete value, and the brackets fed next
  // would count as bytes after it.
  scanner.Reset();
  EXPECT_EQ(scanner.Feed(std::string(JsonFrameScanner::kMaxNesting + 1, '[')), Status::kInvalid);
}

}  // namespace
}  // namespace sdswire
