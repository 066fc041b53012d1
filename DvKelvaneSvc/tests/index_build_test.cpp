// Reads that never hold writers: when a query's member gets an index, how it is built beside
// the writes that go on, how many a collection may have, and how one is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dvk_test/sanitizer_slowdown.h"
#include "sdswire/compact_json.h"
#include "store/query.h"
#include "store_fixture.h"

namespace dvksvc_test {
namespace {

class IndexBuildTest : public StoreTest {
 protected:
  std::int64_t Count(const std::string& sql) {
    dvksvc::Connection db(dir_.File("store.db"));
    dvksvc::StatementUse select(db.Prepared(sql));
    return select->Step() ? select->ColumnInt64(0) : -1;
  }

  static dvksvc::Query QueryOf(const std::string& text) {
    Json::Value document;
    EXPECT_TRUE(sdswire::ParseJson(text, document)) << text;
    dvksvc::Query query;
    EXPECT_TRUE(dvksvc::Query::FromJson(document, query).ok()) << text;
    return query;
  }

  std::vector<std::string> Find(const std::string& collection, const std::string& query) {
    std::vector<std::string> keys;
    EXPECT_TRUE(store_
                    ->Find(collection, QueryOf(query),
                           [&](const std::string& key, const std::string&) {
                             keys.push_back(key);
                             return true;
                           })
                    .ok());
    return keys;
  }

  void Put(const std::string& collection, const std::string& key, const std::string& value) {
    Json::Value document;
    ASSERT_TRUE(sdswire::ParseJson(value, document));
    ASSERT_TRUE(store_->Create(collection, key, document, sdswire::ToCompactJson(document)).ok());
  }
};

TEST_F(IndexBuildTest, QueriesOnCollectionsThatHoldNothingListNoIndex) {
  for (int i = 0; i < 200; ++i) {
    // Each name twice, and some names again and again.
    const std::string collection = "empty" + std::to_string(i / 2);
    EXPECT_TRUE(Find(collection, R"({"type":"5"})").empty());
    EXPECT_TRUE(Find("_Asset", R"({"state":")" + std::to_string(i % 3) + "\"}").empty());
  }
  EXPECT_EQ(Count("SELECT count(*) FROM indexed_paths"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM member_index"), 0);
}

TEST_F(IndexBuildTest, ACollectionListsAtMost32PathsThoughManyQueriesNameNewOnesAtOnce) {
  Put("c", "k", R"({"a":1})");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2; ++round) {
        for (int p = 0; p < 40; ++p) {
          const int path = (p + 5 * t) % 40;
          Find("c", "{\"p" + std::to_string(path) + "\":1}");
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Count("SELECT count(*) FROM indexed_paths"), 32);
  // Queries on the paths past the cap are answered from the documents, alike.
  Put("c", "m",
      R"({"p0":1,"p1":1,"p2":1,"p3":1,"p4":1,"p5":1,"p6":1,"p7":1,"p8":1,"p9":1,)"
      R"("p10":1,"p11":1,"p12":1,"p13":1,"p14":1,"p15":1,"p16":1,"p17":1,"p18":1,)"
      R"("p19":1,"p20":1,"p21":1,"p22":1,"p23":1,"p24":1,"p25":1,"p26":1,"p27":1,)"
      R"("p28":1,"p29":1,"p30":1,"p31":1,"p32":1,"p33":1,"p34":1,"p35":1,"p36":1,)"
      R"("p37":1,"p38":1,"p39":1})");
  for (int p = 0; p < 40; ++p) {
    EXPECT_EQ(Find("c", "{\"p" + std::to_string(p) + "\":1}"), std::vector<std::string>{"m"}) << p;
  }
}

TEST_F(IndexBuildTest, AtTheCapTheIndexUsedLeastRecentlyGivesWayOnceIdleLongEnough) {
  Put("c", "k", R"({"a":1})");
  auto listed = [&](const std::string& path) {
    return Count("SELECT count(*) FROM indexed_paths WHERE CAST(path AS TEXT)='" + path + "'");
  };
  auto fill_to_the_cap = [&] {
    for (int round = 0; round < 2; ++round) {
      for (int p = 0; p < 32; ++p) Find("c", "{\"p" + std::to_string(p) + "\":1}");
    }
    Find("c", R"({"p0":1})");  // p1 is now the least recently used
    ASSERT_EQ(Count("SELECT count(*) FROM indexed_paths"), 32);
  };
  // Within the default idle time nothing gives way.
  fill_to_the_cap();
  Find("c", R"({"new":1})");
  Find("c", R"({"new":1})");
  EXPECT_EQ(listed("new"), 0);
  EXPECT_EQ(listed("p1"), 1);

  store_.reset();
  handler_.reset();
  std::filesystem::remove(dir_.File("store.db"));
  dvksvc::StoreOptions options{dir_.File("store.db")};
  options.index_idle_before_drop = std::chrono::steady_clock::duration::zero();
  store_ = std::make_unique<dvksvc::ItemStore>(options);
  Put("c", "k", R"({"a":1,"new":1})");
  fill_to_the_cap();
  Find("c", R"({"new":1})");
  EXPECT_EQ(listed("new"), 0) << "a path named once";
  EXPECT_EQ(Find("c", R"({"new":1})"), std::vector<std::string>{"k"});
  EXPECT_EQ(listed("new"), 1);
  EXPECT_EQ(listed("p1"), 0);
  EXPECT_EQ(listed("p0"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM indexed_paths"), 32);
}

TEST_F(IndexBuildTest, ADroppedIndexLeavesNoEntryAndQueriesAnswerAlikeBeforeAndAfter) {
  for (int i = 0; i < 3000; ++i) {
    Put("_Asset", "k" + std::to_string(i),
        R"({"state":")" + std::to_string(i % 3) + R"(","type":"5"})");
  }
  const std::vector<std::string> from_documents = Find("_Asset", R"({"state":"2"})");
  ASSERT_EQ(from_documents.size(), 1000u);
  EXPECT_EQ(Find("_Asset", R"({"state":"2"})"), from_documents);
  EXPECT_EQ(Count("SELECT count(*) FROM member_index"), 3000);

  EXPECT_EQ(store_->DropIndex("_Asset", "state").code, dvksvc::ErrorCode::kSuccess);
  EXPECT_EQ(store_->DropIndex("_Asset", "state").code, dvksvc::ErrorCode::kNotFound);
  EXPECT_EQ(store_->DropIndex("_Asset", "type").code, dvksvc::ErrorCode::kNotFound);
  EXPECT_EQ(Count("SELECT count(*) FROM indexed_paths"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM member_index"), 0);
  // Writes no longer keep it; queries read the documents, then index it anew.
  Put("_Asset", "new", R"({"state":"2"})");
  std::vector<std::string> with_new = from_documents;
  with_new.push_back("new");
  std::sort(with_new.begin(), with_new.end());
  EXPECT_EQ(Find("_Asset", R"({"state":"2"})"), with_new);
  EXPECT_EQ(Find("_Asset", R"({"state":"2"})"), with_new);
  EXPECT_EQ(Count("SELECT count(*) FROM member_index"), 3001);
  Reopen();
  EXPECT_EQ(Find("_Asset", R"({"state":"2"})"), with_new);
}

TEST_F(IndexBuildTest, ABuildOrADropCutShortByAStopGoesOnAtTheNextStart) {
  for (int i = 0; i < 50; ++i) {
    Put("c", "k" + std::to_string(100 + i), R"({"s":")" + std::to_string(i % 2) + "\"}");
  }
  Find("c", R"({"s":"1"})");
  Find("c", R"({"s":"1"})");
  Find("c", R"({"n":1})");
  Find("c", R"({"n":1})");
  ASSERT_EQ(Count("SELECT count(*) FROM member_index"), 50);
  store_.reset();
  handler_.reset();
  {
    // As a stop leaves them: "s" built up to k119, "n" half dropped.
    dvksvc::Connection db(dir_.File("store.db"));
    db.Exec(
        "UPDATE indexed_paths SET state=0, done_through=CAST('k119' AS BLOB) "
        "WHERE CAST(path AS TEXT)='s'");
    db.Exec("DELETE FROM member_index WHERE CAST(path AS TEXT)='s' AND CAST(key AS TEXT)>'k119'");
    db.Exec("UPDATE indexed_paths SET state=2 WHERE CAST(path AS TEXT)='n'");
  }
  Reopen();
  EXPECT_EQ(Count("SELECT count(*) FROM indexed_paths WHERE CAST(path AS TEXT)='n'"), 0);
  // Writes keep the path being built; the next query on it finishes the build.
  Put("c", "k200", R"({"s":"1"})");
  EXPECT_EQ(Find("c", R"({"s":"1"})").size(), 26u);
  EXPECT_EQ(Count("SELECT count(*) FROM indexed_paths WHERE state=1"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM member_index"), 51);
}

// 100,000 items, put straight into the table as a store of that size holds them.
void FillAssets(const std::string& path, int count) {
  { dvksvc::ItemStore create{dvksvc::StoreOptions{path}}; }
  dvksvc::Connection db(path);
  dvksvc::WriteTransaction transaction(db);
  dvksvc::StatementUse insert(db.Prepared("INSERT INTO items(coll, key, value) VALUES(?1,?2,?3)"));
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(1000000 + i);
    insert->BindBlob(1, "_Asset")
        .BindBlob(2, "5&u" + id)
        .BindBlob(3, R"({"id":"u)" + id + R"(","name":"Update )" + id +
                         R"(","severity":"high","state":"1","type":"5","upi":"A&B&C&D"})");
    insert->Run();
    insert->Reset();
  }
  transaction.Commit();
}

TEST_F(IndexBuildTest, WritersBesideTheBuildOfANewMembersIndexWaitLittleAndItsEntriesAreExact) {
  constexpr int kItems = 100000;
  store_.reset();
  handler_.reset();
  FillAssets(dir_.File("store.db"), kItems);
  Reopen();

  // A writer changes "state" of items across the key range while the index is built; each
  // write's wait is timed.
  std::atomic<bool> stop{false};
  std::set<int> changed;
  std::chrono::steady_clock::duration longest{};
  std::thread writer([&] {
    std::mt19937 random(7);
    while (!stop.load()) {
      const int i = static_cast<int>(random() % kItems);
      dvksvc::ItemChange change{"_Asset", "5&u" + std::to_string(1000000 + i), {}};
      dvksvc::FieldOperation op;
      op.names = {"state"};
      op.new_value = "2";
      change.operations.push_back(op);
      const auto start = std::chrono::steady_clock::now();
      const dvksvc::Status status = store_->Update({change});
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      if (!status.ok()) ADD_FAILURE() << status.message;
      changed.insert(i);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The first query reads the documents; the second builds the index and then reads it.
  Find("_Asset", R"({"state":"2"})");
  Find("_Asset", R"({"state":"2"})");
  stop = true;
  writer.join();
  // The fault this catches held writers for the whole build: 690 ms for two builds of
  // 100,000 items in a release build, far more under sanitizers.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(),
            dvk_test::Scaled(std::chrono::milliseconds(300)).count());
  ASSERT_EQ(Count("SELECT count(*) FROM indexed_paths WHERE state=1"), 1) << "ready";
  EXPECT_GT(changed.size(), 10u) << "the writer ran beside the build";

  std::uint64_t count = 0;
  ASSERT_TRUE(store_->Count("_Asset", QueryOf(R"({"state":"2"})"), count).ok());
  EXPECT_EQ(count, changed.size());
  EXPECT_EQ(Find("_Asset", R"({"state":"2"})").size(), changed.size());
  EXPECT_EQ(Count("SELECT count(*) FROM member_index"), kItems);
}

TEST_F(IndexBuildTest, CountByReadsFromTheIndexWhatItHoldsAndTheDocumentsForTheRest) {
  Put("c", "a", R"({"t":"x","v":"1"})");
  Put("c", "b", R"({"t":"x","v":[1,2]})");
  Put("c", "c", R"({"t":"x","v":")" + std::string(300, 'z') + "\"}");
  Put("c", "d", R"({"t":"y","v":"1"})");
  Put("c", "e", R"({"t":"x"})");
  const std::string query = R"({"t":"x","$countBy":"v"})";
  dvksvc::ValueCounts expected{
      {"\"1\"", 1}, {"[1,2]", 1}, {"\"" + std::string(300, 'z') + "\"", 1}};
  for (int round = 0; round < 3; ++round) {
    dvksvc::ValueCounts counts;
    ASSERT_TRUE(store_->CountBy("c", QueryOf(query), counts).ok());
    EXPECT_EQ(counts, expected) << round;
  }
  EXPECT_EQ(Count("SELECT count(*) FROM indexed_paths WHERE state=1"), 2);
  // The items whose value the index does not hold have an entry that says so.
  EXPECT_EQ(Count("SELECT count(*) FROM member_index WHERE CAST(path AS TEXT)='v'"), 4);
}

}  // namespace
}  // namespace dvksvc_test
