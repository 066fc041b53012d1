// The shared UTF-8/UTF-16 conversion; natively the portable one, under Wine the system's.
#include "textcodec/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using textcodec::Utf16String;
using textcodec::Utf16ToUtf8;
using textcodec::Utf16Unit;
using textcodec::Utf8ToUtf16;

constexpr Utf16Unit r = 0xFFFD;

struct Case {
  std::string utf8;
  Utf16String utf16;
};

TEST(Utf16, WellFormedTextsRoundTrip) {
  const Case cases[] = {
      {"", {}},
      {"Tool 2.0", {'T', 'o', 'o', 'l', ' ', '2', '.', '0'}},
      {"\xC3\xA9", {0x00E9}},                          // two bytes
      {"\xE4\xB8\xAD", {0x4E2D}},                      // three bytes
      {"\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},  // around the surrogates
      {"\xEF\xBF\xBF", {0xFFFF}},                      // last of the basic plane
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},          // a surrogate pair
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},          // U+10FFFF
      {std::string("a\0b", 3), {'a', 0, 'b'}},         // a zero stays in the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf16, EachMaximalSubpartOfIllFormedUtf8BecomesOneReplacement) {
  const Case cases[] = {
    {"\x80", {r}},  // stray continuation byte
    {"\xBF\x80"
     "A",
     {r, r, 'A'}},
    {"a\xC3", {'a', r}},  // sequence cut at the end
    {"\xC3x", {r, 'x'}},  // sequence cut by an ASCII byte
    {"\xE4\xB8", {r}},    // three-byte lead with one that fits
    {"\xF0\x9F\x98"
     "A",
     {r, 'A'}},
    {"\xC3\xE4\xB8\xAD", {r, 0x4E2D}},  // cut by the next lead byte
    {"\xFF\xFE", {r, r}},               // bytes that never occur
#if !defined(_WIN32)
    // Windows (Wine at least) counts one U+FFFD for each of these whole sequences, and
    // lets a truncated sequence swallow the zero byte after it.
    {std::string("\xE4\0", 2), {r, 0}},  // a zero ends the sequence, and stays
    {"\xC0\xAF", {r, r}},                // overlong form of "/"
    {"\xE0\x80\x80", {r, r, r}},         // overlong three-byte form
    {"\xED\xA0\x80", {r, r, r}},         // an encoded surrogate
    {"\xF4\x90\x80\x80", {r, r, r, r}},  // past U+10FFFF
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(Utf16ToUtf8(Utf16String{0xD83D}), replacement);
  EXPECT_EQ(Utf16ToUtf8(Utf16String{0xDE00, 'a'}), replacement + "a");
  EXPECT_EQ(Utf16ToUtf8(Utf16String{0xD83D, 'a'}), replacement + "a");
  EXPECT_EQ(Utf16ToUtf8(Utf16String{0xDE00, 0xD83D}), replacement + replacement);
}

}  // namespace
