// The member-value index must answer queries and counts exactly as reading every document
// would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "store/member_index.h"
#include "store/member_path.h"
#include "store/query.h"
#include "store/stored_json.h"
#include "store_fixture.h"

namespace dvksvc_test {
namespace {

class MemberIndexTest : public StoreTest {};

// Documents drawn from a small vocabulary so that queries hit often: nested objects,
// arrays, names with dots, numbers of every kind, long strings that stay out of the index.
Json::Value RandomValue(std::mt19937& random, int depth) {
  static const char* const kTexts[] = {"", "5", "7", "x", "a.b"};
  switch (random() % (depth > 0 ? 9 : 7)) {
    case 0:
      return Json::Value(kTexts[random() % 5]);
    case 1:
      return Json::Value(static_cast<int>(random() % 3));
    case 2:
      return Json::Value(1.0);
    case 3:
      return Json::Value(random() % 2 == 0);
    case 4:
      return Json::Value();
    case 5:
      return Json::Value(std::string(300, 'x'));
    case 6:
      return Json::Value(static_cast<Json::UInt>(3000000000u));
    case 7: {
      Json::Value array(Json::arrayValue);
      array.append(RandomValue(random, depth - 1));
      return array;
    }
    default: {
      static const char* const kNames[] = {"a", "b", "a.b", ""};
      Json::Value object(Json::objectValue);
      const int members = static_cast<int>(random() % 3);
      for (int i = 0; i < members; ++i)
        object[kNames[random() % 4]] = RandomValue(random, depth - 1);
      return object;
    }
  }
}

TEST_F(MemberIndexTest, IndexedQueriesFindWhatAScanOfTheDocumentsFinds) {
  std::mt19937 random(20261222);
  std::vector<std::pair<std::string, Json::Value>> items;
  for (int i = 0; i < 300; ++i) {
    Json::Value document = RandomValue(random, 3);
    if (random() % 5 != 0) document = Json::Value(Json::objectValue);
    if (document.isObject()) {
      for (const char* name : {"a", "b", "a.b", ""}) {
        if (random() % 2 == 0) document[name] = RandomValue(random, 2);
      }
    }
    const std::string key = "k" + std::to_string(i);
    const std::string compact = sdswire::ToCompactJson(document);
    ASSERT_TRUE(store_->Create("c", key, document, compact).ok());
    items.emplace_back(key, document);
  }
  const char* const kPaths[] = {"a", "b", "a.b", "", "a.a", "b.a.b", "a.", "x"};
  auto check_queries = [&](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      Json::Value query_document(Json::objectValue);
      const int conditions = 1 + static_cast<int>(random() % 6);
      for (int i = 0; i < conditions; ++i) {
        query_document[kPaths[random() % 8]] = RandomValue(random, 1);
      }
      dvksvc::Query query;
      ASSERT_TRUE(dvksvc::Query::FromJson(query_document, query).ok());

      std::set<std::string> expected;
      for (const auto& item : items) {
        if (query.Matches(item.second)) expected.insert(item.first);
      }
      std::set<std::string> found;
      store_->Find("c", query, [&](const std::string& key, const std::string&) {
        found.insert(key);
        return true;
      });
      ASSERT_EQ(found, expected) << sdswire::ToCompactJson(query_document);
      std::uint64_t count = 0;
      ASSERT_TRUE(store_->Count("c", query, count).ok());
      ASSERT_EQ(count, expected.size()) << sdswire::ToCompactJson(query_document);

      // The counts per value at a path, as the matched documents hold them.
      const char* count_by = kPaths[random() % 8];
      query_document["$countBy"] = count_by;
      ASSERT_TRUE(dvksvc::Query::FromJson(query_document, query).ok());
      dvksvc::ValueCounts expected_counts;
      for (const auto& item : items) {
        if (!query.Matches(item.second)) continue;
        const Json::Value* value = dvksvc::FindAtPath(item.second, dvksvc::SplitPath(count_by));
        if (value != nullptr) ++expected_counts[dvksvc::ToStoredJson(*value)];
      }
      dvksvc::ValueCounts counts;
      ASSERT_TRUE(store_->CountBy("c", query, counts).ok());
      ASSERT_EQ(counts, expected_counts) << sdswire::ToCompactJson(query_document);
    }
  };
  // The first queries build the indexes over the items as they are; later changes must
  // keep them, after a restart too.
  check_queries(200);
  for (int i = 0; i < 300; i += 7) {
    dvksvc::ItemChange change{"c", items[i].first, {}};
    dvksvc::FieldOperation op;
    op.names = {"a"};
    op.new_value = "x";
    change.operations.push_back(op);
    if (store_->Update({change}).ok()) {
      dvksvc::ApplyOperation(items[i].second, op);
    }
  }
  for (int i = 0; i < 40; ++i) {
    const Json::Value document = RandomValue(random, 3);
    const std::string key = "n" + std::to_string(i);
    const std::string compact = sdswire::ToCompactJson(document);
    // Every other one as a text not parsed yet, whose entries the store reads itself.
    ASSERT_TRUE((i % 2 == 0 ? store_->Create("c", key, document, compact)
                            : store_->Create("c", key, compact))
                    .ok());
    items.emplace_back(key, document);
  }
  for (int i = 0; i < 300; i += 11) {
    ASSERT_TRUE(store_->Delete("c", items[i].first).ok());
    items[i].second = Json::Value("deleted");
  }
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const auto& item) { return item.second == "deleted"; }),
              items.end());
  check_queries(200);
  Reopen();
  check_queries(100);
}

// The entries read from a compact text are those of its parse, and the text is read
// whenever the scan takes it and the paths name top-level members.
TEST(IndexEntriesOfWritten, GivesTheEntriesOfTheParsedDocument) {
  std::mt19937 random(20261226);
  const std::vector<std::vector<std::string>> path_sets = {
      {"a"},
      {"a", "b", ""},
      {"b", "x"},
      {"a", "a.b"},
      {"a", "b", "c", "d", "e", "f", "g", "h", "i"}};
  int read = 0;
  for (int i = 0; i < 2000; ++i) {
    Json::Value document = RandomValue(random, 3);
    if (random() % 4 != 0) {
      document = Json::Value(Json::objectValue);
      for (const char* name : {"a", "b", "a.b", ""}) {
        if (random() % 2 == 0) document[name] = RandomValue(random, 2);
      }
    }
    const std::string stored = dvksvc::ToStoredJson(document);
    for (const std::vector<std::string>& paths : path_sets) {
      std::vector<dvksvc::IndexEntry> entries = {{"kept", "kept"}};
      if (!dvksvc::IndexEntriesOfWritten(stored, paths, entries)) {
        EXPECT_EQ(entries.size(), 1u) << "left untouched";
        // Only what the scan leaves to the JSON library: a real (1.0), a path that is not
        // top-level, too many paths, a document that is no object.
        const bool dotted = std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
          return path.find('.') != std::string::npos;
        });
        EXPECT_TRUE(stored.find("1.0") != std::string::npos || dotted || paths.size() > 8 ||
                    !document.isObject())
            << stored;
        continue;
      }
      ++read;
      EXPECT_EQ(entries, dvksvc::IndexEntriesOf(document, paths)) << stored;
    }
  }
  EXPECT_GT(read, 2000);
}

// Several indexed members, one far rarer than the others: whichever drives the read, the
// items, their order, the pages and the counts are those that reading every document gives.
TEST_F(MemberIndexTest, QueriesOfSeveralMembersAnswerAsTheDocumentsDoWhicheverMemberIsRarest) {
  std::vector<std::pair<std::string, Json::Value>> items;  // in key order
  for (int i = 0; i < 2000; ++i) {
    Json::Value document;
    document["type"] = i % 50 == 7 ? "6" : "5";
    document["state"] = i % 97 == 3 ? "2" : "3";
    document["n"] = i % 2;
    document["group"]["of"] = i % 3 == 0 ? "x" : "y";
    // A real number: these documents' texts are read by the JSON library, not scanned.
    if (i % 5 == 0) document["w"] = 0.5;
    char key[8];
    std::snprintf(key, sizeof key, "k%04d", i);
    ASSERT_TRUE(store_->Create("_Asset", key, document, sdswire::ToCompactJson(document)).ok());
    items.emplace_back(key, document);
  }
  const char* const kQueries[] = {
      R"({"type":"5","state":"2"})",
      R"({"state":"3","type":"5"})",  // both common: the counts that choose go past a bound
      R"({"n":0,"state":"2","type":"5"})",
      R"({"state":"2","type":"6"})",
      R"({"state":"3","type":"7"})",                     // a value that no item holds
      R"({"group":{"of":"x"},"state":"2","type":"5"})",  // and one only the documents answer
      R"({"state":"2","type":"5","w":0.5})",
      R"({"$limit":3,"state":"2","type":"5"})",
      R"({"$after":"k1000","$limit":2,"state":"2","type":"5"})",
      R"({"$after":"k1990","state":"3","type":"5"})",
      R"({"$count":true,"state":"2","type":"5"})",
      R"({"$count":true,"n":1,"state":"3","type":"5"})",
      R"({"$countBy":"state","n":1,"type":"5"})",
      R"({"$countBy":"type","state":"2","n":0})",
  };
  for (const char* text : kQueries) {
    Json::Value query_document;
    ASSERT_TRUE(sdswire::ParseJson(text, query_document));
    dvksvc::Query query;
    ASSERT_TRUE(dvksvc::Query::FromJson(query_document, query).ok()) << text;
    const dvksvc::QueryModifiers& modifiers = query.modifiers();
    std::vector<std::pair<std::string, std::string>> expected;
    dvksvc::ValueCounts expected_counts;
    for (const auto& [key, document] : items) {
      if (!query.Matches(document) || !modifiers.Admits(key)) continue;
      if (modifiers.limit != 0 && expected.size() == modifiers.limit) break;
      expected.emplace_back(key, sdswire::ToCompactJson(document));
      if (modifiers.has_count_by) {
        ++expected_counts[dvksvc::ToStoredJson(document[modifiers.count_by])];
      }
    }
    // Three times: a member that no query named before is answered from the documents
    // first, indexed at its second query, and read from its index at the third.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(text) + " round " + std::to_string(round));
      if (modifiers.count) {
        std::uint64_t count = 0;
        ASSERT_TRUE(store_->Count("_Asset", query, count).ok());
        EXPECT_EQ(count, expected.size());
      } else if (modifiers.has_count_by) {
        dvksvc::ValueCounts counts;
        ASSERT_TRUE(store_->CountBy("_Asset", query, counts).ok());
        EXPECT_EQ(counts, expected_counts);
      } else {
        std::vector<std::pair<std::string, std::string>> found;
        ASSERT_TRUE(store_
                        ->Find("_Asset", query,
                               [&](const std::string& key, const std::string& value) {
                                 found.emplace_back(key, value);
                                 return true;
                               })
                        .ok());
        EXPECT_EQ(found, expected);
      }
    }
  }
}

TEST_F(MemberIndexTest, AQueryNamedTwiceIndexesTheMemberPathsThatItNamesAndNoOthers) {
  for (int i = 0; i < 5; ++i) {
    Json::Value document;
    document["state"] = std::to_string(i % 2);
    document["name"] = "n" + std::to_string(i);
    ASSERT_TRUE(
        store_
            ->Create("_Asset", "k" + std::to_string(i), document, sdswire::ToCompactJson(document))
            .ok());
  }
  auto count = [&](const std::string& sql) {
    dvksvc::Connection db(dir_.File("store.db"));
    dvksvc::StatementUse select(db.Prepared(sql));
    return select->Step() ? select->ColumnInt64(0) : -1;
  };
  EXPECT_EQ(count("SELECT count(*) FROM member_index"), 0) << "nothing queried yet";

  Json::Value by_state;
  by_state["state"] = "1";
  dvksvc::Query query;
  ASSERT_TRUE(dvksvc::Query::FromJson(by_state, query).ok());
  auto find = [&] {
    std::vector<std::string> keys;
    store_->Find("_Asset", query, [&](const std::string& key, const std::string&) {
      keys.push_back(key);
      return true;
    });
    return keys;
  };
  EXPECT_EQ(find(), (std::vector<std::string>{"k1", "k3"}));
  EXPECT_EQ(count("SELECT count(*) FROM indexed_paths"), 0) << "a query seen once";
  EXPECT_EQ(find(), (std::vector<std::string>{"k1", "k3"}));
  EXPECT_EQ(count("SELECT count(*) FROM indexed_paths WHERE CAST(coll AS TEXT)='_Asset' AND "
                  "CAST(path AS TEXT)='state'"),
            1);
  EXPECT_EQ(count("SELECT count(*) FROM member_index"), 5);
  EXPECT_EQ(count("SELECT count(*) FROM member_index WHERE CAST(path AS TEXT)<>'state'"), 0);
}

}  // namespace
}  // namespace dvksvc_test
