// A store across versions and faults: an older layout migrates intact, a newer one and a
// damaged file are refused before anything is written, and a store file that is removed,
// replaced or found damaged under the open store refuses writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dvk_test/temp_dir.h"
#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"
#include "store/item_store.h"
#include "store/query.h"
#include "store/store_schema.h"

namespace dvksvc_test {
namespace {

using dvksvc::ItemStore;
using dvksvc::StoreOptions;
using dvksvc::StoreRefused;

// Reads one number through a connection of its own, so it can look into the file while an
// ItemStore has it open. A query without a row gives -1.
std::int64_t Scalar(const std::string& path, const std::string& sql) {
  dvksvc::Connection db(path);
  dvksvc::StatementUse select(db.Prepared(sql));
  return select->Step() ? select->ColumnInt64(0) : -1;
}

std::string Bytes(const std::string& path) { return dvk_test::ReadFile(path); }

// Overwrites length bytes of the file from offset with a pattern that no page holds.
void Scribble(const std::string& path, std::size_t offset, std::size_t length) {
  // Opening for both reading and writing keeps the existing contents; output alone would truncate
  // the file. The file must exist already, since this mode does not create one.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  const std::string junk(length, '\x5A');
  file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// The layout of stores written before the schema had a version: every short scalar member
// reached through objects was indexed, user_version stayed 0.
void WriteVersion0Store(const std::string& path,
                        const std::map<std::pair<std::string, std::string>, std::string>& items) {
  dvksvc::Connection db(path);
  // This runs before the transaction below because SQLite does not change into or out of WAL mode
  // inside one.
  db.Exec(R"(
PRAGMA journal_mode=WAL;
CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE items(coll BLOB NOT NULL, key BLOB NOT NULL, value BLOB NOT NULL,
  PRIMARY KEY(coll, key)) WITHOUT ROWID;
CREATE TABLE member_index(coll BLOB NOT NULL, path BLOB NOT NULL, value BLOB NOT NULL,
  key BLOB NOT NULL, PRIMARY KEY(coll, path, value, key)) WITHOUT ROWID;
INSERT INTO meta(name, value) VALUES('guid', '{0D3B7A51-2C44-4E0B-9F6A-1B2C3D4E5F60}');
)");
  dvksvc::WriteTransaction transaction(db);
  for (const auto& item : items) {
    dvksvc::StatementUse insert(db.Prepared("INSERT INTO items VALUES(?1, ?2, ?3)"));
    insert->BindBlob(1, item.first.first).BindBlob(2, item.first.second);
    insert->BindBlob(3, item.second).Run();
    Json::Value document;
    // A failed assertion returns from this function only, before Commit; the calling test goes on.
    ASSERT_TRUE(sdswire::ParseJson(item.second, document));
    for (const std::string& name : document.getMemberNames()) {
      const Json::Value& member = document[name];
      // Only scalars at the top level get an entry here, so the "files" array of the assets below
      // is stored in the item but not indexed.
      if (member.isObject() || member.isArray()) continue;
      dvksvc::StatementUse entry(db.Prepared("INSERT INTO member_index VALUES(?1, ?2, ?3, ?4)"));
      entry->BindBlob(1, item.first.first).BindBlob(2, name);
      entry->BindBlob(3, sdswire::ToCompactJson(member)).BindBlob(4, item.first.second).Run();
    }
  }
  transaction.Commit();
}

// Runs a query given as JSON text and gathers the keys it finds. The order of the results is lost
// in the set, and a key reported twice would count once.
std::set<std::string> FoundKeys(ItemStore& store, const std::string& collection,
                                const std::string& query_text) {
  Json::Value document;
  EXPECT_TRUE(sdswire::ParseJson(query_text, document));
  dvksvc::Query query;
  EXPECT_TRUE(dvksvc::Query::FromJson(document, query).ok());
  std::set<std::string> keys;
  store.Find(collection, query, [&](const std::string& key, const std::string&) {
    keys.insert(key);
    return true;
  });
  return keys;
}

class StoreLifecycleTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.File("store.db"); }
  dvk_test::TempDir dir_;
};

TEST_F(StoreLifecycleTest, AStoreOfTheUnversionedLayoutMigratesWithEveryItemAndQueryResult) {
  std::map<std::pair<std::string, std::string>, std::string> items;
  for (int i = 0; i < 60; ++i) {
    const std::string id = "U" + std::to_string(i);
    // The three remainders are independent, so the queries below select different subsets: of 60
    // assets, 40 have type "5", 10 of those also have state "2", and 12 have the Dravolin upi.
    Json::Value asset;
    asset["type"] = i % 3 == 0 ? "7" : "5";
    asset["id"] = id;
    asset["state"] = std::to_string(i % 4);
    asset["upi"] = i % 5 == 0 ? "Dravolin&Tool&2.0&en" : "Other&Tool&1.0&de";
    asset["files"][0]["name"] = "setup.exe";
    // The key joins type and id: for i = 7 it is "5&U7".
    items[{"_Asset", asset["type"].asString() + "&" + id}] = sdswire::ToCompactJson(asset);
  }
  items[{"_ProdInfo", "Dravolin&Tool&2.0&en"}] = R"({"_UPIValue":"Dravolin&Tool&2.0&en"})";
  // The length is given because a string built from the literal alone would stop at the zero byte
  // and make the key "zero".
  items[{"_ProdInfo", std::string("zero\0byte", 9)}] = R"({"_UPIValue":"z"})";
  WriteVersion0Store(path(), items);

  // Opening the store is what migrates it; everything below looks at the result.
  ItemStore store{StoreOptions{path()}};
  EXPECT_EQ(store.guid(), "{0D3B7A51-2C44-4E0B-9F6A-1B2C3D4E5F60}");
  EXPECT_EQ(Scalar(path(), "PRAGMA user_version"), dvksvc::kSchemaVersion);
  EXPECT_EQ(Scalar(path(), "SELECT count(*) FROM member_index"), 0)
      << "the old entries of every member are gone";
  for (const auto& item : items) {
    std::string value;
    ASSERT_TRUE(store.Get(item.first.first, item.first.second, value).ok());
    EXPECT_EQ(value, item.second);
  }
  for (const std::string query : {R"({"type":"5"})", R"({"type":"5","state":"2"})",
                                  R"({"upi":"Dravolin&Tool&2.0&en"})", R"({"type":""})"}) {
    // The expected keys come from matching every original document one by one with Query::Matches,
    // without the store. Find on the migrated store has to agree with that plain scan.
    std::set<std::string> expected;
    Json::Value wanted;
    sdswire::ParseJson(query, wanted);
    dvksvc::Query parsed;
    dvksvc::Query::FromJson(wanted, parsed);
    for (const auto& item : items) {
      Json::Value document;
      sdswire::ParseJson(item.second, document);
      // The map holds _ProdInfo items too, which a search in _Asset must not return.
      if (item.first.first == "_Asset" && parsed.Matches(document))
        expected.insert(item.first.second);
    }
    EXPECT_EQ(FoundKeys(store, "_Asset", query), expected) << query;
  }
  // Both _ProdInfo items are found, including the one whose key holds a zero byte.
  EXPECT_EQ(FoundKeys(store, "_ProdInfo", R"({"_UPIValue":""})").size(), 2u);
}

TEST_F(StoreLifecycleTest, AStoreOfANewerSchemaIsRefusedAndLeftUntouched) {
  { ItemStore store{StoreOptions{path()}}; }
  {
    // The connection is a temporary that closes at the end of this statement, so the raised
    // version is in place before the bytes are taken for comparison.
    dvksvc::Connection(path()).Exec("PRAGMA user_version=" +
                                    std::to_string(dvksvc::kSchemaVersion + 1));
  }
  const std::string before = Bytes(path());
  try {
    ItemStore store{StoreOptions{path()}};
    FAIL() << "opened a store of a newer schema";
  } catch (const StoreRefused& e) {
    EXPECT_EQ(e.reason(), StoreRefused::Reason::kNewerSchema);
    // The message has to name the file and the version found in it, not just say that the store
    // was refused.
    EXPECT_NE(std::string(e.what()).find(path()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("version " + std::to_string(dvksvc::kSchemaVersion + 1)),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Bytes(path()), before);
  // Equal bytes in the database file would not show writes still held in a log, so the absence of
  // the log is checked as well.
  EXPECT_FALSE(std::filesystem::exists(path() + "-wal"));
}

TEST_F(StoreLifecycleTest, ADamagedStoreIsRefusedAtStartNamingTheFileAndTheFault) {
  {
    ItemStore store{StoreOptions{path()}};
    Json::Value value;
    value["text"] = std::string(1000, 'x');
    // 200 items of about 1000 bytes make a file of some 200 KB, well past the range spoilt below.
    // The enclosing scope closes the store first, so that SQLite moves the log into the database
    // file.
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(
          store.Create("c", "k" + std::to_string(i), value, sdswire::ToCompactJson(value)).ok());
    }
  }
  const std::string not_a_database = dir_.File("notes.db");
  // The temporary stream is flushed and closed at the end of the statement, so the text is on disk
  // before a store is opened on it.
  std::ofstream(not_a_database) << "these are notes, not a database; they are long enough to "
                                   "fill a header of one hundred bytes and a little more.";
  const std::string scribbled = path();
  // Spoils 12288 bytes from offset 20480, which are pages 6 to 8 when pages have 4096 bytes. The
  // header on page 1 stays whole, so the fault lies deeper than in the notes file, which fails as
  // a database altogether.
  Scribble(scribbled, 4096 * 5, 4096 * 3);
  for (const std::string& file : {scribbled, not_a_database}) {
    try {
      ItemStore store{StoreOptions{file}};
      FAIL() << "opened the damaged store " << file;
    } catch (const StoreRefused& e) {
      EXPECT_EQ(e.reason(), StoreRefused::Reason::kDamaged);
      EXPECT_NE(std::string(e.what()).find(file + " is damaged: "), std::string::npos) << e.what();
    }
  }
}

// Starts each test with an open store that holds the item "before", and gathers the faults the
// store reports. The tests then disturb the files underneath and call ExpectWritesRefused.
class OpenStoreFaultTest : public StoreLifecycleTest {
 protected:
  StoreOptions Options() {
    return StoreOptions{path(), false, dvksvc::kDefaultMaxReplyBytes,
                        [this](const std::string& fault) { faults_.push_back(fault); }};
  }
  void SetUp() override {
    store_ = std::make_unique<ItemStore>(Options());
    ASSERT_TRUE(Create("before").ok());
  }
  dvksvc::Status Create(const std::string& key) {
    const Json::Value value("v");
    return store_->Create("c", key, value, sdswire::ToCompactJson(value));
  }
  // Expects Create and Delete both to fail with a message naming the file and the cause, yet only
  // one fault to have been reported. Tests that call it twice must clear faults_ in between.
  void ExpectWritesRefused(const std::string& why) {
    const dvksvc::Status create = Create("after");
    EXPECT_EQ(create.code, dvksvc::ErrorCode::kStoreError);
    EXPECT_NE(create.message.find(path()), std::string::npos) << create.message;
    EXPECT_NE(create.message.find(why), std::string::npos) << create.message;
    EXPECT_EQ(store_->Delete("c", "before").code, dvksvc::ErrorCode::kStoreError);
    // An ASSERT, since the next line reads faults_[0] and must not run on an empty vector.
    ASSERT_EQ(faults_.size(), 1u) << "reported once";
    EXPECT_NE(faults_[0].find(why), std::string::npos) << faults_[0];
  }
  // Declared before store_, so destroyed after it: the callback from Options can still add to this
  // vector while the store is closing.
  std::vector<std::string> faults_;
  std::unique_ptr<ItemStore> store_;
};

TEST_F(OpenStoreFaultTest, AStoreFileRemovedUnderTheStoreRefusesWrites) {
#if defined(_WIN32)
  // Windows refuses to remove a database file that is open: the store cannot vanish.
  std::error_code refused;
  // The overload with an error code returns false on failure; the one without would throw and end
  // the test.
  EXPECT_FALSE(std::filesystem::remove(path(), refused));
  EXPECT_TRUE(Create("after").ok());
  return;
#endif
  // On POSIX systems this removes only the name. The store's open file stays writable, so a write
  // could succeed into a file that nobody can open again; the store has to notice and refuse.
  std::filesystem::remove(path());
  ExpectWritesRefused("removed or replaced");
}

TEST_F(OpenStoreFaultTest, AStoreFileReplacedUnderTheStoreRefusesWrites) {
  const std::string other = dir_.File("other.db");
  { ItemStore replacement{StoreOptions{other}}; }
#if defined(_WIN32)
  // Windows refuses to replace a database file that is open.
  std::error_code refused;
  std::filesystem::rename(other, path(), refused);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(Create("after").ok());
  return;
#endif
  // The path still exists and leads to a valid store, but to another file than the open one.
  // Checking that the path exists would not be enough to notice this.
  std::filesystem::rename(other, path());
  ExpectWritesRefused("removed or replaced");
}

TEST_F(OpenStoreFaultTest, AWriteAheadLogRemovedOrReplacedUnderTheStoreRefusesWrites) {
  const std::string log = path() + "-wal";
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    // The first round leaves a store that refuses writes and one recorded fault. The second needs
    // a fresh store and an empty list, or the count of one fault would not hold.
    if (replace) {
      faults_.clear();
      // Closes the old store before the next opens the same path; assigning alone would build the
      // new one while the old was still open.
      store_.reset();
      store_ = std::make_unique<ItemStore>(Options());
      ASSERT_TRUE(Create("again").ok());
    }
    // Guards the test itself: removing a log that is not there would succeed quietly and disturb
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(log));
#if defined(_WIN32)
    // Windows refuses to remove a log that is open.
    std::error_code refused;
    EXPECT_FALSE(std::filesystem::remove(log, refused));
    // The key differs by round because both rounds write to the same store file.
    EXPECT_TRUE(Create(replace ? "after2" : "after1").ok());
    continue;
#endif
    std::filesystem::remove(log);
    // Puts an empty file under the log's name, so the name exists again but no longer leads to the
    // log the store has open.
    if (replace) std::ofstream(log) << "";
    ExpectWritesRefused("write-ahead log " + log + ", which was removed or replaced");
  }
}

TEST(StoreSchemaTest, AFileThatCannotBeInWalModeIsRefusedNamingWhy) {
  // An in-memory database keeps the journal mode "memory".
  dvksvc::Connection memory(":memory:");
  try {
    // The second argument is the name used in the message; the connection itself is to ":memory:".
    dvksvc::PrepareSchema(memory, "held-in-memory");
    FAIL() << "prepared a store outside WAL mode";
  } catch (const dvksvc::SqliteError& e) {
    EXPECT_NE(std::string(e.what()).find("held-in-memory cannot be put in WAL mode"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(OpenStoreFaultTest, DamageFoundWhileReadingRefusesWrites) {
  Json::Value value;
  value["text"] = std::string(1000, 'x');
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(
        store_->Create("c", "k" + std::to_string(i), value, sdswire::ToCompactJson(value)).ok());
  }
  // Everything into the database file, then the pages of the items spoilt under the store.
  store_.reset();
  // The store is opened while the file is still whole. Spoilt beforehand, it would be refused at
  // the start, as in the test of a damaged store above, and no read would come to find the damage.
  store_ = std::make_unique<ItemStore>(Options());
  // Covers pages 5 to 44 when pages have 4096 bytes. The 300 items take over 70 such pages, so the
  // pattern stays inside the file.
  Scribble(path(), 4096 * 4, 4096 * 40);
  dvksvc::Query everything;
  // A query without conditions makes Find go through the whole collection, and so into the spoilt
  // pages.
  ASSERT_TRUE(dvksvc::Query::FromJson(Json::Value(Json::objectValue), everything).ok());
  EXPECT_EQ(
      store_->Find("c", everything, [](const std::string&, const std::string&) { return true; })
          .code,
      dvksvc::ErrorCode::kStoreError);
  // The fault was found by a read, yet it must stop writes too, and the refused writes must not
  // report it again.
  ExpectWritesRefused("is damaged");
}

}  // namespace
}  // namespace dvksvc_test
