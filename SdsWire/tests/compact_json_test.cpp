#include "sdswire/compact_json.h"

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

TEST(CompactJson, WritesValuesBuiltInCode) {
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(std::string("a\0b", 3))), "\"a\"");
  EXPECT_EQ(sdswire::ToCompactJson(Json::Value(std::numeric_limits<double>::quiet_NaN())), "null");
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
}

}  // namespace
