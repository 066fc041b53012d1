// The writers' copy of the index listing agrees with the transaction that reads it: a change
// shows at once inside its own transaction, and a change rolled back never shows after.
#include "store/writer_index_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dvk_test/temp_dir.h"
#include "store/store_schema.h"

namespace dvksvc {
namespace {

class WriterIndexPathsTest : public ::testing::Test {
 protected:
  void SetUp() override { PrepareSchema(writer_, path_); }

  void List(const std::string& path) {
    writer_.Exec("INSERT INTO indexed_paths(coll, path, state) VALUES(CAST('c' AS BLOB), CAST('" +
                 path + "' AS BLOB), 0)");
  }
  std::vector<std::string> Of() { return paths_.Of(writer_, "c"); }

  dvk_test::TempDir dir_;
  const std::string path_ = dir_.File("store.db");
  Connection writer_{path_};
  WriterIndexPaths paths_{writer_};
};

TEST_F(WriterIndexPathsTest, AChangeShowsInItsTransactionAndOnlyOnceCommitted) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(Of(), Paths{});  // kept from here on

  // Listed, read back inside the transaction, then rolled back: the copy taken before stays.
  writer_.Exec("BEGIN IMMEDIATE");
  paths_.Changing();
  List("a");
  EXPECT_EQ(Of(), Paths{"a"});
  writer_.Exec("ROLLBACK");
  EXPECT_EQ(Of(), Paths{});

  // The same in a savepoint rolled back inside a transaction that commits.
  writer_.Exec("BEGIN IMMEDIATE; SAVEPOINT w");
  paths_.Changing();
  List("a");
  EXPECT_EQ(Of(), Paths{"a"});
  writer_.Exec("ROLLBACK TO w; RELEASE w");
  EXPECT_EQ(Of(), Paths{});
  writer_.Exec("COMMIT");
  EXPECT_EQ(Of(), Paths{});

  writer_.Exec("BEGIN IMMEDIATE");
  paths_.Changing();
  List("b");
  writer_.Exec("COMMIT");
  EXPECT_EQ(Of(), Paths{"b"});
  writer_.Exec("BEGIN IMMEDIATE");
  EXPECT_EQ(Of(), Paths{"b"});
  writer_.Exec("COMMIT");
}

}  // namespace
}  // namespace dvksvc
