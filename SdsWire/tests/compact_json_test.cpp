/*
 * Checks the compact JSON writer from two sides: texts are parsed by JsonCpp and written again,
 * and values are built in code for what a text cannot easily give, such as infinities, gaps in
 * arrays and names holding zero bytes. Written text is compared byte for byte, and in two tests it
 * is also read back to show what survives. The last test nests a value so deeply that building,
 * writing and destroying it must all do without a call per level.
 */
#include "sdswire/compact_json.h"

#include "sdswire/json_read.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <limits>

namespace {

std::string Compact(const std::string& json_text) {
  Json::Value value;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(json_text, value, true)) << json_text;
  return sdswire::ToCompactJson(value);
}

struct Vector {
  const char* in;
  const char* out;
};

// The numbers sit around the changes of form: integers from -2147483648 to 4294967295 keep their
// digits and those beyond are written as reals, while reals such as 1e16 and 0.00001 take an
// exponent. 9999999999999999.0 lands there too, because doubles step by 2 at that size and it is
// read as 1e16.
TEST(CompactJson, WritesParsedTextsInTheCompactForm) {
  const Vector vectors[] = {
      {"null", "null"},
      {" true ", "true"},
      {"false", "false"},
      {"0", "0"},
      {"-7", "-7"},
      {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"4294967295", "4294967295"},
      {"4294967296", "4294967296.0"},
      {"-2147483649", "-2147483649.0"},
      {"5000000000", "5000000000.0"},
      {"9223372036854775807", "9.223372036854776e+18"},
      {"18446744073709551615", "1.844674407370955e+19"},
      {"18446744073709551616", "1.844674407370955e+19"},
      {"2.0", "2.0"},
      {"1.5", "1.5"},
      {"-0.0", "-0.0"},
      {"1e3", "1000.0"},
      {"0.1", "0.1"},
      {"1.1", "1.1"},
      {"3.141592653589793", "3.141592653589793"},
      {"0.0001", "0.0001"},
      {"0.00001", "1.000000000000000e-05"},
      {"1e20", "1.000000000000000e+20"},
      {"1e-7", "1.000000000000000e-07"},
      {"1e16", "1.000000000000000e+16"},
      {"123456789012345678.0", "1.234567890123457e+17"},
      {"1000000000000000.0", "1000000000000000.0"},
      {"999999999999999.9", "999999999999999.9"},
      {"9999999999999999.0", "1.000000000000000e+16"},
      // Seventeen digits that sixteen cannot keep: read back, 9.999999999999999e+22.
      {"100000000000000020000000.0", "1.000000000000000e+23"},
      // The largest doubles, whose sixteen digits would round past what can be read back.
      {"1.7976931348623157e308", "1.797693134862315e+308"},
      {"-1.7976931348623157e308", "-1.797693134862315e+308"},
      {"1.797693134862315e308", "1.797693134862315e+308"},
      {"5e-324", "4.940656458412465e-324"},
      {"\"a\\\"b\\\\c/d\"", "\"a\\\"b\\\\c/d\""},
      {"\"\\b\\f\\n\\r\\t\"", "\"\\b\\f\\n\\r\\t\""},
      {"\"\\u0001\\u000b\\u001f\\u007f\"", "\"\\u0001\\u000B\\u001F\x7F\""},
      {"\"\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\"", "\"\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\""},
      {"\"\\u00e9\\u4e2d\"", "\"\xC3\xA9\xE4\xB8\xAD\""},
      {"\"\xFF\xC3 x\"", "\"\xFF\xC3 x\""},
      {"\"ab\\u0000cd\"", "\"ab\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {"[ 1 , [ ] , { } , \"x\" ]", "[1,[],{},\"x\"]"},
      {"{\"b\":1,\"a\":{\"d\":[true],\"c\":null},\"B\":2,\"_Z\":3,\"\xC3\xA9\":4,\"aa\":5}",
       "{\"B\":2,\"_Z\":3,\"a\":{\"c\":null,\"d\":[true]},\"aa\":5,\"b\":1,\"\xC3\xA9\":4}"},
      {"/* comment */ {\"a\" : 1} // trailing", "{\"a\":1}"},
  };
  for (const Vector& v : vectors) EXPECT_EQ(Compact(v.in), v.out) << v.in;
}

// Rounding 1.7976931348623157e308 to sixteen digits would give 1.797693134862316e308, more than a
// double can hold; the written text ends in 315 instead and stays readable.
TEST(CompactJson, TheLargestRealsReadBackWithinSixteenDigits) {
  const double largest = std::numeric_limits<double>::max();
  for (double d : {largest, -largest, std::nextafter(largest, 0.0), 1.7976931348623155e308}) {
    const std::string text = sdswire::ToCompactJson(Json::Value(d));
    Json::Value read;
    ASSERT_TRUE(sdswire::ParseJson(text, read)) << text;
    // Writing 315 for 3157 loses about 7e292, and the allowance is about 1.8e293, less than two
    // units of the sixteenth digit.
    EXPECT_NEAR(read.asDouble(), d, 1e-15 * largest) << text;
  }
}

TEST(CompactJson, WritesValuesBuiltInCode) {
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(std::string("a\0b", 3))), "\"a\"");
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(std::numeric_limits<double>::quiet_NaN())), "null");
  // JSON has no infinity, so the writer gives a number too large for a double, where NaN above
  // becomes null.
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(std::numeric_limits<double>::infinity())),
            "1e+9999");
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(-std::numeric_limits<double>::infinity())),
            "-1e+9999");
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(static_cast<Json::Int64>(-5000000000))),
            "-5000000000.0");
  // A number's form does not depend on whether it was built signed or unsigned.
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(static_cast<Json::Int64>(4294967295))),
            "4294967295");
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(static_cast<Json::Int64>(4294967296))),
            "4294967296.0");
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(static_cast<Json::UInt64>(5))), "5");
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(Json::objectValue)), "{}");
  Json::Value with_zero_key(Json::objectValue);
  with_zero_key[std::string("k\0z", 3)] = 1;
  EXPECT_EQ(sdswire::ToCompactJson(with_zero_key), "{\"k\":1}");
  std::string out = "prefix";
  sdswire::AppendCompactJson(Json::Value(1.25), out);
  EXPECT_EQ(out, "prefix1.25");
  // An array built by index reads as null where it holds no element.
  Json::Value sparse(Json::arrayValue);
  sparse[2] = 1;
  sparse[4][1] = true;
  EXPECT_EQ(sdswire::ToCompactJson(sparse), "[null,null,1,null,[null,true]]");
}

TEST(CompactJson, ZeroBytesEndTheStringOrAreEscaped) {
  const std::string with_zero("a\0b\0", 4);
  Json::Value value(Json::objectValue);
  value[with_zero] = with_zero;
  value["list"].append(std::string(1, '\0'));
  EXPECT_EQ(sdswire::ToCompactJson(value), R"({"a":"a","list":[""]})");
  EXPECT_EQ(sdswire::ToCompactJson(value, sdswire::ZeroByte::kEscaped),
            R"({"a\u0000b\u0000":"a\u0000b\u0000","list":["\u0000"]})");
  // What the escaped form holds comes back whole from JsonCpp's reader.
  Json::Value reparsed;
  ASSERT_TRUE(Json::Reader().parse(sdswire::ToCompactJson(value, sdswire::ZeroByte::kEscaped),
                                   reparsed, true));
  EXPECT_EQ(reparsed, value);
  std::string out;
  sdswire::AppendCompactString(with_zero.data(), with_zero.data() + with_zero.size(), out,
                               sdswire::ZeroByte::kEscaped);
  EXPECT_EQ(out, R"("a\u0000b\u0000")");
  // Names that differ only after a zero byte become one name twice in the request form.
  Json::Value names(Json::objectValue);
  names["_Z"] = 3;
  // JsonCpp compares names over their full length, so this is a second member and sorts after the
  // shorter _Z; both then print as _Z, 3 before 1.
  names[std::string("_Z\0a", 4)] = 1;
  EXPECT_EQ(sdswire::ToCompactJson(names), R"({"_Z":3,"_Z":1})");
  EXPECT_EQ(sdswire::ToCompactJson(names, sdswire::ZeroByte::kEscaped),
            R"({"_Z":3,"_Z\u0000a":1})");
}

// Takes a deep value apart from the inside out: JsonCpp's own destructor recurses.
void Dismantle(Json::Value& value) {
  while (value.isArray() || value.isObject()) {
    // An empty object has no first name to take, and front() on an empty list is undefined.
    if (value.empty()) break;
    Json::Value inner;
    // The first child is swapped out before its parent is dropped, so the parent's destructor
    // meets only an empty shell. No other child is followed, which suits a chain with one child
    // per level; siblings would be destroyed with the parent.
    inner.swap(value.isArray() ? value[0] : value[value.getMemberNames().front()]);
    value = Json::Value();
    value.swap(inner);
  }
}

TEST(CompactJson, WritesAnyNestingWithoutRecursion) {
  // Deep enough that a writer recursing once per level overflows a thread's stack.
  constexpr int kLevels = 200000;
  Json::Value root(Json::arrayValue);
  Json::Value* at = &root;
  // Level i is an array when i is even, else an object with the one member "k".
  auto child = [](Json::Value& parent, int level) -> Json::Value& {
    return level % 2 == 0 ? parent[0] : parent["k"];
  };
  // At the top of each turn, at points to the still empty container of level i - 1; its child is
  // created, given its kind and becomes the next at.
  for (int i = 1; i < kLevels; ++i) {
    Json::Value& inner = child(*at, i - 1);
    inner = i % 2 == 0 ? Json::Value(Json::arrayValue) : Json::Value(Json::objectValue);
    at = &inner;
  }
  child(*at, kLevels - 1) = 7;
  const std::string text = sdswire::ToCompactJson(root);
  std::string expected;
  // With three levels the text would be [{"k":[7]}]: the opening marks from the outside in, then
  // the closing ones in reverse.
  for (int i = 0; i < kLevels; ++i) expected += i % 2 == 0 ? "[" : "{\"k\":";
  expected += "7";
  for (int i = kLevels - 1; i >= 0; --i) expected += i % 2 == 0 ? "]" : "}";
  EXPECT_EQ(text, expected);
  // The check above is an EXPECT, so a mismatch still reaches this line; leaving the test early
  // would hand the whole chain to the recursive destructor.
  Dismantle(root);
}

}  // namespace
