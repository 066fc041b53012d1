// The platform's UTF-8 to UTF-16 conversion, on inputs where every implementation agrees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_conversion.h"

namespace dvk_test {
namespace {

using DRVL_SDS::DvWChar;
using DRVL_SDS::platform::ConvertUtf8ToUtf16;
using Units = std::vector<DvWChar>;

struct Case {
  const char* utf8;  // converted up to its first zero byte
  Units utf16;       // without the terminating zero
};

const Case kCases[] = {
    {"", {}},
    {"A\x7F", {0x41, 0x7F}},
    // Well-formed two-, three- and four-byte forms at the edges of their ranges.
    {"\xC2\x80\xC3\xA9\xDF\xBF", {0x80, 0xE9, 0x7FF}},
    {"\xE0\xA0\x80\xE4\xB8\xAD\xEF\xBF\xBF", {0x800, 0x4E2D, 0xFFFF}},
    {"\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},
    {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},
    {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
    {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
    // A byte that never occurs, and stray continuation bytes: one U+FFFD each.
    {"\xFF", {0xFFFD}},
    {"a\xFF"
     "b",
     {0x61, 0xFFFD, 0x62}},
    {"\x80", {0xFFFD}},
    {"\xBF\x80"
     "A",
     {0xFFFD, 0xFFFD, 0x41}},
    {"\xC3\xA9\xA9", {0xE9, 0xFFFD}},
    // Lone lead bytes and truncated sequences: one U+FFFD for the bytes that fit.
    {"\xC3", {0xFFFD}},
    {"\xC3"
     "A",
     {0xFFFD, 0x41}},
    {"\xE4\xB8", {0xFFFD}},
    {"\xE4\xB8"
     "A",
     {0xFFFD, 0x41}},
    {"\xE4"
     "A",
     {0xFFFD, 0x41}},
    {"\xF0\x9F\x98", {0xFFFD}},
    {"\xF0\x9F\x98"
     "A",
     {0xFFFD, 0x41}},
    {"\xF0\x9F"
     "A",
     {0xFFFD, 0x41}},
    {"\xC3\xE4\xB8\xAD", {0xFFFD, 0x4E2D}},
    {"\xE4\xB8\xF0\x9F\x98\x80", {0xFFFD, 0xD83D, 0xDE00}},
    // The first zero byte ends the text, also inside a sequence.
    {"AB\0CD", {0x41, 0x42}},
    {"\xE4\xB8\0\xAD", {0xFFFD}},
};

std::string Describe(const char* utf8) {
  std::string hex;
  for (const char* p = utf8; *p != 0; ++p) {
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned char byte = static_cast<unsigned char>(*p);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
    hex += ' ';
  }
  return hex;
}

TEST(TextConversion, Utf8ToUtf16) {
  for (const Case& c : kCases) {
    Units expected = c.utf16;
    expected.push_back(0);
    const int units = static_cast<int>(expected.size());
    SCOPED_TRACE(Describe(c.utf8));

    EXPECT_EQ(ConvertUtf8ToUtf16(c.utf8, nullptr, 0), units);
    Units out(expected.size() + 1, 0x1234);
    EXPECT_EQ(ConvertUtf8ToUtf16(c.utf8, out.data(), units), units);
    EXPECT_EQ(out.back(), 0x1234);  // nothing written past the units it was given
    out.pop_back();
    EXPECT_EQ(out, expected);
    if (units > 1) {
      Units short_by_one(expected.size() - 1);
      EXPECT_EQ(ConvertUtf8ToUtf16(c.utf8, short_by_one.data(), units - 1), 0);
    }
  }
}

}  // namespace
}  // namespace dvk_test
