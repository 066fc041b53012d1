// GetUpdateDetails: its query, its listing rules and its reading of asset documents.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "handle_fixture.h"
#include "record_matchers.h"

namespace dvk_test {
namespace {

using DRVL_SDS::DvWChar;
using DRVL_SDS::DvWString;
using DRVL_SDS::UpdateDetail;

// A UTF-16 text of the platform's unit type, from a char16_t literal.
DvWString W(const char16_t* text) {
  DvWString converted;
  // Units are copied one by one with no check of surrogate pairs, so the tests can build texts
  // with lone surrogates. The first zero ends the text.
  for (; *text != 0; ++text) converted += static_cast<DvWChar>(*text);
  return converted;
}

// The other members stay as a new UpdateDetail has them, which is what a document with nothing but
// an id must produce.
UpdateDetail WithId(const char16_t* id) {
  UpdateDetail detail;
  detail.id = W(id);
  return detail;
}

class UpdateDetailsTest : public HandleTest {
 protected:
  // GetUpdateDetails for the product A&B&C&D.
  bool List(int includeFlags, std::vector<UpdateDetail>& details) {
    return db_->GetUpdateDetails(a_.c_str(), b_.c_str(), c_.c_str(), d_.c_str(), includeFlags,
                                 details);
  }

 private:
  // Kept as members so that the pointers List passes stay valid for the whole call.
  const DvWString a_ = W(u"A"), b_ = W(u"B"), c_ = W(u"C"), d_ = W(u"D");
};

// A successful FIND reply whose items hold the documents.
std::string ReplyWith(const std::vector<std::string>& documents) {
  std::string reply = R"({"_ERROR":"SUCCESS","_COLLECTION":"_Asset","_DATA":[)";
  for (const std::string& document : documents) {
    // The text ends in "[" before the first item and in "}" after each one, so a comma goes only
    // between items. No documents give "_DATA":[].
    if (reply.back() == '}') reply += ',';
    reply += R"({"_KEY":"k","_DATA":)" + document + "}";
  }
  return reply + "]}";
}

std::vector<DvWString> Ids(const std::vector<UpdateDetail>& details) {
  std::vector<DvWString> ids;
  for (const UpdateDetail& detail : details) ids.push_back(detail.id);
  return ids;
}

TEST_F(UpdateDetailsTest, QueriesTheAssetsByTheUpiTextInUtf8) {
  // U+FFFD in UTF-8. Each surrogate without its partner becomes one of these: a low one followed
  // by a high one is no pair and gives two.
  const char* const kReplacement = "\xEF\xBF\xBD";
  struct Case {
    // Null and empty parts both add nothing between the separators, so four null pointers give
    // "&&&".
    const char16_t* parts[4];  // null stays a null pointer
    // Written as it appears inside the JSON request, so the quote in a"b is already escaped.
    std::string upi;
  } cases[] = {
      {{u"A", u"B", u"C", u"D"}, "A&B&C&D"},
      {{nullptr, nullptr, nullptr, nullptr}, "&&&"},
      {{u"", u"B", nullptr, u"D"}, "&B&&D"},
      // A part may hold "&": the text is asked for as the parts give it.
      {{u"Tools & More", u"&", u"C&", u"D"}, "Tools & More&&&C&&D"},
      {{u"caf\u00e9", u"\u4e2d", u"\U0001F600", u"a\"b"},
       "caf\xC3\xA9&\xE4\xB8\xAD&\xF0\x9F\x98\x80&a\\\"b"},
      {{u"a\xD800"
        u"b",
        u"\xDC00", u"\xDC00\xD800", u"x\xD83D"},
       std::string("a") + kReplacement + "b&" + kReplacement + "&" + kReplacement + kReplacement +
           "&x" + kReplacement},
  };
  for (const Case& c : cases) {
    // Owns the converted texts while parts points into them. A null part is passed on as null, not
    // as an empty text.
    DvWString storage[4];
    const DvWChar* parts[4];
    for (int i = 0; i < 4; ++i) {
      storage[i] = c.parts[i] != nullptr ? W(c.parts[i]) : DvWString();
      parts[i] = c.parts[i] != nullptr ? storage[i].c_str() : nullptr;
    }
    transport_.Reply(kSuccessReply);
    std::vector<UpdateDetail> details;
    EXPECT_TRUE(db_->GetUpdateDetails(parts[0], parts[1], parts[2], parts[3], 0, details));
    EXPECT_EQ(transport_.last_request(),
              R"({"_COLLECTION":"_Asset","_COMMAND":"FIND","_KEY":"","_PROTOCOL":"SDS-V1",)"
              R"("_QUERY":{"upi":")" +
                  c.upi + "\"}}");
    EXPECT_TRUE(details.empty());
  }
}

TEST_F(UpdateDetailsTest, FlagsLetTypesFiveAndSevenThroughAndStatesFourteenAndMinusOneNever) {
  // Types and states are compared as whole texts: "05" and "7 " are not types 5 and 7, and "140"
  // and "-10" are not the hidden states 14 and -1. Documents with a missing or empty id are left
  // out. The item in state 14 has a numeric file size, which would raise if it were read, so
  // hidden items must be skipped before their files are looked at.
  transport_.ReplyAlways(ReplyWith({
      R"({"id":"five","type":"5","state":"1"})",
      R"({"id":"seven","type":"7"})",
      R"({"id":"zero-five","type":"05"})",
      R"({"id":"seven-blank","type":"7 "})",
      R"({"id":"five-14","type":"5","state":"14","files":[{"size":1024}]})",
      R"({"id":"seven-minus-1","type":"7","state":"-1"})",
      R"({"id":"other-minus-1","type":"3","state":"-1"})",
      R"({"id":"other-140","type":"3","state":"140"})",
      R"({"id":"other-minus-10","type":"3","state":"-10"})",
      R"({"type":"3","name":"no id"})",
      R"({"id":"","type":"3"})",
  }));
  const std::vector<DvWString> always{W(u"zero-five"), W(u"seven-blank"), W(u"other-140"),
                                      W(u"other-minus-10")};
  // Bit 1 of the flags lets type 5 through and bit 2 type 7; other bits have no effect. So 4 shows
  // neither, 5 (4+1) shows type 5, 6 (4+2) shows type 7, and -1, with all bits set, shows both.
  struct Case {
    int flags;
    bool five;
    bool seven;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true},
               {4, false, false}, {5, true, false}, {-1, true, true}, {6, false, true}};
  for (const Case& c : cases) {
    // The listing keeps the order of the reply, in which the type 5 and type 7 documents come
    // before the rest.
    std::vector<DvWString> expected;
    if (c.five) expected.push_back(W(u"five"));
    if (c.seven) expected.push_back(W(u"seven"));
    expected.insert(expected.end(), always.begin(), always.end());
    std::vector<UpdateDetail> details;
    EXPECT_TRUE(List(c.flags, details));
    EXPECT_EQ(Ids(details), expected) << "includeFlags " << c.flags;
  }
}

TEST_F(UpdateDetailsTest, ReadsTheDescriptionAndTheFirstFile) {
  // In u1 the boolean severity is read as the text "true", and only the first of the two files
  // counts. In u2 to u6 the files member is missing, null, empty, an object instead of an array,
  // or an array that starts with a plain string. None of these is an error: the file members stay
  // empty, and u6 does not fall back to its second entry.
  transport_.Reply(ReplyWith({
      R"({"id":"u1","name":"n","displayName":"dn","severity":true,"type":"3","state":"2",)"
      R"("releaseDate":"2024-01-02","shortDesc":"sd","relNotesUrl":"http://r","upi":"A&B&C&D",)"
      R"("files":[{"name":"f.exe","type":"exe","url":"http://f","size":"1024"},)"
      R"({"name":"second","type":"x","url":"y","size":"2"}]})",
      R"({"id":"u2"})",
      R"({"id":"u3","files":null})",
      R"({"id":"u4","files":[]})",
      R"({"id":"u5","files":{"name":"f","type":"t","url":"u","size":"1"}})",
      R"({"id":"u6","files":["f",{"name":"second"}]})",
  }));
  std::vector<UpdateDetail> details;
  EXPECT_TRUE(List(0, details));
  // The values are given by position, in the order in which UpdateDetail declares its members. The
  // document's state and upi have no place among them.
  UpdateDetail full{W(u"u1"),    W(u"n"),          W(u"dn"),       W(u"true"),
                    W(u"3"),     W(u"2024-01-02"), W(u"sd"),       W(u"http://r"),
                    W(u"f.exe"), W(u"exe"),        W(u"http://f"), W(u"1024")};
  std::vector<UpdateDetail> expected{full};
  for (const char16_t* id : {u"u2", u"u3", u"u4", u"u5", u"u6"}) {
    expected.push_back(WithId(id));
  }
  EXPECT_EQ(details, expected);
}

TEST_F(UpdateDetailsTest, ConvertsTheTextsFromUtf8) {
  struct Case {
    const char* name;  // JSON string content in the stored document
    const char16_t* expected;
  } cases[] = {
      {"caf\xC3\xA9", u"caf\u00e9"},
      {"\\u00e9\xE4\xB8\xAD", u"\u00e9\u4e2d"},
      {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
      {"\\ud83d\\ude00", u"\U0001F600"},
      {"ab\\u0000cd", u"ab"},
      {"a\xFF"
       "b",
       u"a\xFFFD"
       u"b"},
      {"\xE4\xB8", u"\xFFFD"},
  };
  std::vector<std::string> documents;
  for (const Case& c : cases) {
    documents.push_back(std::string(R"({"id":"\u4e2d","name":")") + c.name + "\"}");
  }
  transport_.Reply(ReplyWith(documents));
  std::vector<UpdateDetail> details;
  EXPECT_TRUE(List(0, details));
  // Stops the test on a wrong count, because the loop uses the same index for both details and
  // cases.
  ASSERT_EQ(details.size(), std::size(cases));
  for (std::size_t i = 0; i < details.size(); ++i) {
    EXPECT_EQ(details[i].id, W(u"\u4e2d"));
    EXPECT_EQ(details[i].name, W(cases[i].expected)) << cases[i].name;
  }
}

TEST_F(UpdateDetailsTest, AppendsToTheListAndKeepsItWhenTheQueryFails) {
  const std::string reply = ReplyWith({R"({"id":"u1"})"});
  transport_.Reply(reply);
  transport_.Reply(reply);
  transport_.Reply(ReplyWith({}));
  // The entry already present must survive. Two identical replies add u1 twice, since nothing is
  // cleared or merged between calls, and the empty reply adds nothing.
  std::vector<UpdateDetail> details{WithId(u"kept")};
  EXPECT_TRUE(List(3, details));
  EXPECT_TRUE(List(3, details));
  EXPECT_TRUE(List(3, details));
  EXPECT_EQ(Ids(details), (std::vector<DvWString>{W(u"kept"), W(u"u1"), W(u"u1")}));

  // This reply carries an item beside its error. The item must be ignored, so the list still has
  // its three entries after this call and after the failed exchange.
  transport_.Reply(R"({"_ERROR":"NOT_FOUND","_DATA":[{"_KEY":"k","_DATA":{"id":"u9"}}]})");
  transport_.Fail();
  EXPECT_FALSE(List(3, details));
  EXPECT_FALSE(List(3, details));
  EXPECT_EQ(details.size(), 3u);
}

TEST_F(UpdateDetailsTest, NonTextMemberRaisesAndKeepsWhatWasAppended) {
  // The size 1024 without quotes in u2 is a number and raises. By then u1 has been appended and
  // stays, while u3 is never reached, so exactly one entry is left.
  transport_.Reply(ReplyWith({R"({"id":"u1","files":[{"size":"1024"}]})",
                              R"({"id":"u2","files":[{"size":1024}]})", R"({"id":"u3"})"}));
  std::vector<UpdateDetail> details;
  EXPECT_THROW(List(0, details), std::runtime_error);
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].fileSize, W(u"1024"));
}

}  // namespace
}  // namespace dvk_test
