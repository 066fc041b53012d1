#include "sdswire/compact_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "sdswire/reply_text.h"

namespace {

struct ScanCase {
  std::string text;
  bool taken;  // as written: the compact writer writes what the JSON library reads back
};

// Every text taken must be what writing its parse gives; every text refused is one that the
// writer would write otherwise (or one that the scan leaves to the reader on purpose).
TEST(CompactScan, TakesExactlyTheTextsThatTheWriterWritesBackAsTheyAre) {
  const ScanCase cases[] = {
      {R"({"a":1,"b":[true,false,null],"c":{"":"x","d":[]},"e":{}})", true},
      {R"(["\"\\\b\f\n\r\t\u0001\u001F","/"])", true},
      {"\"\x7F\xC3\xA9\xFF\"", true},  // raw bytes from 0x7F up, valid UTF-8 or not
      {"0", true},
      {"-2147483648", true},
      {"4294967295", true},
      {R"({"A":1,"B":2,"a":3,"\u0001":4})", false},  // not in byte order of the names
      {R"({"\u0001":4,"A":1})", true},
      {R"({"a":1,"a":2})", false},  // the last one wins
      {"4294967296", false},        // written as a real
      {"-2147483649", false},
      {"1.5", false},  // reals are left to the reader
      {"1e3", false},
      {"-0", false},
      {"007", false},
      {" 1", false},
      {"[1 ]", false},
      {"[1,]", false},
      {"{\"a\":1}x", false},
      {"/*c*/1", false},
      {R"("\/")", false},
      {R"("\u001f")", false},  // the writer's hex is upper-case
      {R"("\u0009")", false},  // written as \t
      {R"("\u0041")", false},  // bytes from 0x20 up are written as they are
      {R"("\u007F")", false},
      {R"("\u0000")", false},  // the library's form ends the string there
      {R"("\ud83d\ude00")", false},
      {"\"a\tb\"", false},  // a raw control byte
      {"tru", false},
      {"", false},
      {std::string(64, '[') + std::string(64, ']'), true},
      {std::string(65, '[') + std::string(65, ']'), false},  // deeper than scanned
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(sdswire::IsWrittenCompact(c.text), c.taken) << c.text;
    if (!c.taken) continue;
    Json::Value parsed;
    ASSERT_TRUE(sdswire::ParseJson(c.text, parsed)) << c.text;
    EXPECT_EQ(sdswire::ToCompactJson(parsed), c.text);
  }
}

// Whatever the writer writes without a real or a zero byte, the scan takes: the fast path
// serves every document that the service stores in the common way.
TEST(CompactScan, TakesWhatTheWriterWritesWithoutRealsOrZeroBytes) {
  std::mt19937 random(20261225);
  const auto text = [&] {
    std::string bytes;
    for (int i = static_cast<int>(random() % 6); i > 0; --i) {
      bytes.push_back(static_cast<char>(1 + random() % 255));
    }
    return bytes;
  };
  std::function<Json::Value(int)> value = [&](int depth) -> Json::Value {
    switch (random() % (depth > 0 ? 7 : 5)) {
      case 0:
        return Json::Value(text());
      case 1:
        return Json::Value(static_cast<Json::Int>(random() >> 1) - (1 << 30));
      case 2:
        return Json::Value(static_cast<Json::UInt>(random()));
      case 3:
        return Json::Value(random() % 2 == 0);
      case 4:
        return Json::Value();
      case 5: {
        Json::Value array(Json::arrayValue);
        for (int i = static_cast<int>(random() % 4); i > 0; --i) array.append(value(depth - 1));
        return array;
      }
      default: {
        Json::Value object(Json::objectValue);
        for (int i = static_cast<int>(random() % 4); i > 0; --i) object[text()] = value(depth - 1);
        return object;
      }
    }
  };
  for (int i = 0; i < 2000; ++i) {
    const std::string written = sdswire::ToCompactJson(value(4));
    EXPECT_TRUE(sdswire::IsWrittenCompact(written)) << written;
  }
}

// The items as the JSON library's reading of reply, with each value written back, gives them.
std::vector<sdswire::ScannedItem> ReadItems(const std::string& reply, std::string& collection) {
  Json::Value parsed;
  EXPECT_TRUE(sdswire::ParseJson(reply, parsed)) << reply;
  collection = sdswire::ReadText(sdswire::Member(parsed, "_COLLECTION"));
  std::vector<sdswire::ScannedItem> items;
  for (const Json::Value& element : sdswire::Member(parsed, "_DATA")) {
    items.push_back({sdswire::ReadText(sdswire::Member(element, "_KEY")),
                     sdswire::ToCompactJson(sdswire::Member(element, "_DATA"))});
  }
  return items;
}

TEST(CompactScan, ReadsTheServicesFindRepliesAsTheJsonLibraryDoes) {
  sdswire::FindReply reply("_Asset");
  ASSERT_TRUE(reply.Add("5&u1", R"({"id":"u1","state":"3","type":"5"})"));
  ASSERT_TRUE(reply.Add("a\"b\\c\x01", R"([1,"x",{"a":null}])"));
  ASSERT_TRUE(reply.Add("", "\"abc\""));
  for (const std::string& text : {reply.Finish(), sdswire::FindReply("c\n").Finish()}) {
    std::string collection = "before";
    std::vector<sdswire::ScannedItem> items(1, {"kept", "kept"});
    ASSERT_TRUE(sdswire::ScanFindReply(text, collection, items)) << text;
    std::string read_collection;
    const std::vector<sdswire::ScannedItem> read = ReadItems(text, read_collection);
    EXPECT_EQ(collection, read_collection);
    ASSERT_EQ(items.size(), read.size() + 1);
    EXPECT_EQ(items[0].key, "kept");
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(items[i + 1].key, read[i].key);
      EXPECT_EQ(items[i + 1].value, read[i].value);
    }
  }
  // Any other form is left to the JSON library, with nothing read, also when items were
  // read before the text turned out other.
  const char* const others[] = {
      R"({"_COLLECTION":"c","_DATA":[],"_ERROR":"NOT_FOUND"})",
      R"({"_COLLECTION":"c","_DATA":[{"_DATA":1,"_KEY":"k"}],"_ERROR":"NOT_FOUND"})",
      R"({"_COLLECTION":"c","_DATA":[{"_DATA":1,"_KEY":"k"},{"_DATA":1.5,"_KEY":"k"}],"_ERROR":"SUCCESS"})",
      R"({"_COLLECTION":"c","_DATA":[],"_ERROR":"SUCCESS","_MESSAGE":"m"})",
      R"({"_COLLECTION":"c","_DATA":[{"_DATA":{"b":2,"a":1},"_KEY":"k"}],"_ERROR":"SUCCESS"})",
      R"({"_COLLECTION":"c","_DATA":[{"_DATA":1.5,"_KEY":"k"}],"_ERROR":"SUCCESS"})",
      R"({"_COLLECTION":"c","_DATA":[{"_DATA":1,"_KEY":7}],"_ERROR":"SUCCESS"})",
      R"({"_COLLECTION":"c","_DATA":[{"_KEY":"k"}],"_ERROR":"SUCCESS"})",
      R"({"_COLLECTION":"c", "_DATA":[],"_ERROR":"SUCCESS"})",
      R"({"_COLLECTION":"c","_DATA":[],"_ERROR":"SUCCESS"} )",
      R"({"_COLLECTION":"c","_DATA":[],"_ERROR":"SUCCESS")",
  };
  for (const char* text : others) {
    std::string collection = "before";
    std::vector<sdswire::ScannedItem> items(1, {"kept", "kept"});
    EXPECT_FALSE(sdswire::ScanFindReply(text, collection, items)) << text;
    EXPECT_EQ(collection, "before");
    ASSERT_EQ(items.size(), 1u) << text;
    EXPECT_EQ(items[0].key, "kept");
    EXPECT_EQ(items[0].value, "kept");
  }
}

TEST(CompactScan, ReadsNamedStringMembersOfACompactObject) {
  const char* const names[] = {"id", "state", "type"};
  std::string texts[3] = {"x", "x", "x"};
  ASSERT_TRUE(sdswire::ScanStringMembers(R"({"files":[{"id":7}],"id":"u\n1","type":"5"})", names, 3,
                                         texts));
  EXPECT_EQ(texts[0], "u\n1");
  EXPECT_EQ(texts[1], "") << "an absent member reads as the empty text";
  EXPECT_EQ(texts[2], "5");
  // A named member that is not a string, or a value that is not a compact object, is left
  // to the JSON library.
  for (const char* text : {R"({"id":7})", R"({"id":null})", R"({"state":["3"]})", R"("id")",
                           R"({"id":"a"} )", R"({"type":"5","id":"a"})"}) {
    std::string kept[3] = {"x", "x", "x"};
    EXPECT_FALSE(sdswire::ScanStringMembers(text, names, 3, kept)) << text;
    EXPECT_EQ(kept[0], "x");
  }
}

TEST(CompactScan, FindsTheWrittenTextsOfNamedMembers) {
  const std::string_view names[] = {"n", "state", "id"};
  std::string_view texts[3] = {"x", "x", "x"};
  ASSERT_TRUE(
      sdswire::ScanMemberTexts(R"({"files":[{"id":7}],"n":-12,"state":"a\"b"})", names, 3, texts));
  EXPECT_EQ(texts[0], "-12");
  EXPECT_EQ(texts[1], R"("a\"b")");
  EXPECT_EQ(texts[2], "") << "an absent member, and not the nested one of that name";
  // What the writer would write otherwise is left to the JSON library.
  for (const char* text : {R"({"n":0.5})", R"({"n":1,"n":2})", R"({"state":"a","n":1})",
                           R"({"n":1} )", R"({"state":"\u0000"})", R"(["n"])"}) {
    std::string_view kept[3] = {"x", "x", "x"};
    EXPECT_FALSE(sdswire::ScanMemberTexts(text, names, 3, kept)) << text;
    EXPECT_EQ(kept[0], "x");
  }
}

TEST(CompactScan, ReadsAStringWrittenCompactAsTheJsonLibraryDoes) {
  for (const char* text : {R"("")", R"("a\"\\b")", R"("\t\u0001\u001F")", "\"\xC3\xA9\""}) {
    std::string read = "x";
    ASSERT_TRUE(sdswire::ReadWrittenString(text, read)) << text;
    Json::Value parsed;
    ASSERT_TRUE(sdswire::ParseJson(text, parsed));
    EXPECT_EQ(read, parsed.asString()) << text;
  }
  for (const char* text :
       {"", R"("a)", R"("a" )", R"("a""b")", R"("\u0000")", R"("\/")", "1", R"(["a"])"}) {
    std::string kept = "x";
    EXPECT_FALSE(sdswire::ReadWrittenString(text, kept)) << text;
    EXPECT_EQ(kept, "x");
  }
}

// Setting members of an object written compact but for the order of its members gives what
// the JSON library's parse, the sets and the writer give, wherever the members fall.
TEST(CompactScan, SetsStringMembersAsTheParseAndTheWriterDo) {
  const std::string_view names[] = {"id", "state", "type"};
  const std::string_view texts[] = {"i\n\"1", "", "5"};
  for (const char* object :
       {"{}", R"({"a":1})", R"({"z":[]})", R"({"id":7,"state":{"id":"x"},"type":"9"})",
        R"({"a":{"id":1},"i":"","ida":true,"s":null,"stat":1,"statez":2,"u":[{"type":1}]})",
        R"({"\u0001":"\t","id":"","type":""})", R"({"id":{"state":[{}]},"zz":"\"\\"})",
        // Members in an order of their own, as callers write them; names with escapes.
        R"({"upi":"A&B","updateId":"u1","name":"Fix","files":[{"a":1}]})",
        R"({"z\n":1,"a\"":2,"\t":3,"type":4,"a":5})"}) {
    std::string written = "x";
    ASSERT_TRUE(sdswire::WriteWithStringMembers(object, names, texts, 3, written)) << object;
    Json::Value document;
    ASSERT_TRUE(sdswire::ParseJson(object, document));
    for (int i = 0; i < 3; ++i) document[std::string(names[i])] = std::string(texts[i]);
    EXPECT_EQ(written, sdswire::ToCompactJson(document)) << object;
  }
  // Other objects (a name given twice, nested members out of order among them) and other
  // values are left to the JSON library.
  for (const char* text : {"", "[]", "5", R"({"a":1.5})", R"({ "a":1})", R"({"a":1}x)", "{",
                           R"({"b":1,"a":2,"b":3})", R"({"a":{"d":1,"c":2}})"}) {
    std::string kept = "x";
    EXPECT_FALSE(sdswire::WriteWithStringMembers(text, names, texts, 3, kept)) << text;
    EXPECT_EQ(kept, "x");
  }
}

}  // namespace
