// The manager's own UTF-8 <-> UTF-16 conversion, which every text of `updates` and
// `launch` passes through.
#include <gtest/gtest.h>

#include <string>

#include "utf16_text.h"

namespace dvkelvane {
namespace {

using DRVL_SDS::DvWString;

TEST(Utf16Text, WellFormedTextsRoundTrip) {
  struct Case {
    std::string utf8;
    DvWString utf16;
  };
  const Case cases[] = {
      {"", {}},
      {"Tool 2.0", {'T', 'o', 'o', 'l', ' ', '2', '.', '0'}},
      {"\xC3\xA9", {0x00E9}},                   // two bytes
      {"\xE4\xB8\xAD", {0x4E2D}},               // three bytes
      {"\xEF\xBF\xBF", {0xFFFF}},               // last of the basic plane
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},   // a surrogate pair
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},   // U+10FFFF
      {std::string("a\0b", 3), {'a', 0, 'b'}},  // a zero stays in the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf16Text, IllFormedUtf8BecomesReplacementCharacters) {
  const DRVL_SDS::DvWChar r = 0xFFFD;
  struct Case {
    std::string utf8;
    DvWString utf16;
  };
  const Case cases[] = {
      {"\x80", {r}},              // stray continuation byte
      {"a\xC3", {'a', r}},        // sequence cut at the end
      {"\xC3x", {r, 'x'}},        // sequence cut by an ASCII byte
      {"\xC0\xAF", {r}},          // overlong form of "/"
      {"\xED\xA0\x80", {r}},      // an encoded surrogate
      {"\xF4\x90\x80\x80", {r}},  // past U+10FFFF
      {"\xFF\xFE", {r, r}},       // bytes that never occur
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
}

TEST(Utf16Text, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(DvWString{0xD83D}), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(DvWString{0xDE00, 'a'}),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(Utf16ToUtf8(DvWString{0xD83D, 'a'}),
            "\xEF\xBF\xBD"
            "a");
}

}  // namespace
}  // namespace dvkelvane
