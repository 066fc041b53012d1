// Writes that wait together share one commit, and each stays its own unit: one that fails
// undoes its own changes and no others.
#include "store/group_commit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dvk_test/temp_dir.h"

namespace dvksvc {
namespace {

// Runs writes through GroupCommit, which owns the writing connection, and reads the rows back
// through a second connection that sees only what was committed. One test holds a write inside its
// callback while six more pile up behind it on threads of their own; the other runs its writes one
// by one. Both mix writes that succeed with writes that fail after inserting a row, then compare
// the statuses and the rows left.
class GroupCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto writer = std::make_unique<Connection>(dir_.File("db"));
    writer->Exec("PRAGMA journal_mode=WAL; CREATE TABLE t(v TEXT)");
    commits_ = std::make_unique<GroupCommit>(std::move(writer));
    reader_ = std::make_unique<Connection>(dir_.File("db"));
  }
  // v is captured by copy because the returned function outlives the argument.
  static GroupCommit::Write Insert(const std::string& v) {
    return [v](Connection& db) {
      StatementUse insert(db.Prepared("INSERT INTO t(v) VALUES(?1)"));
      insert->BindText(1, v).Run();
      return Status::Ok();
    };
  }
  // A set, since writes from several threads have no fixed order.
  std::set<std::string> Stored() {
    std::set<std::string> values;
    StatementUse select(reader_->Prepared("SELECT v FROM t"));
    while (select->Step()) values.insert(select->ColumnBytes(0));
    return values;
  }

  // Declared first so that it is destroyed last, after the connections to the file in it.
  dvk_test::TempDir dir_;
  std::unique_ptr<GroupCommit> commits_;
  std::unique_ptr<Connection> reader_;
};

TEST_F(GroupCommitTest, WritesThatWaitedTogetherCommitTogetherEachOnItsOwn) {
  // The first write holds the lead until the others queue up behind it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Set inside the callback: once true, the first write is under way and later ones have to queue.
  std::atomic<bool> leading{false};
  auto first = std::async(std::launch::async, [&] {
    return commits_->Run([&](Connection& db) {
      leading = true;
      released.wait();
      return Insert("first")(db);
    });
  });
  while (!leading) std::this_thread::yield();

  const struct {
    std::string value;
    int fails;  // 0: succeeds; 1: returns an error after writing; 2: throws after writing;
                // 3: runs out of memory after writing
  } writes[] = {{"a", 0}, {"refused", 1}, {"b", 0}, {"thrown", 2}, {"c", 0}, {"no memory", 3}};
  std::vector<std::future<Status>> queued;
  for (const auto& w : writes) {
    queued.push_back(std::async(std::launch::async, [&, w] {
      return commits_->Run([&, w](Connection& db) {
        // The row goes in before the failure, so that there is something to undo.
        Insert(w.value)(db);
        if (w.fails == 2) throw std::runtime_error("disk on fire");
        if (w.fails == 3) throw std::bad_alloc();
        return w.fails == 1 ? Status::Error(ErrorCode::kNotFound, "no") : Status::Ok();
      });
    }));
  }
  // Nothing signals that a write has queued. One that came late would commit afterwards, and the
  // checks below would still hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let them all queue
  release.set_value();

  EXPECT_TRUE(first.get().ok());
  EXPECT_TRUE(queued[0].get().ok());
  EXPECT_EQ(queued[1].get().code, ErrorCode::kNotFound);
  EXPECT_TRUE(queued[2].get().ok());
  // Had the exception escaped Run(), get() would rethrow it here.
  const Status thrown = queued[3].get();
  EXPECT_EQ(thrown.code, ErrorCode::kStoreError);
  EXPECT_EQ(thrown.message, "disk on fire");
  EXPECT_TRUE(queued[4].get().ok());
  // std::bad_alloc is a std::exception too, but gets its own code and a fixed message instead of
  // what().
  const Status no_memory = queued[5].get();
  EXPECT_EQ(no_memory.code, ErrorCode::kTooLarge);
  EXPECT_EQ(no_memory.message, OutOfMemory().message);
  EXPECT_EQ(Stored(), (std::set<std::string>{"first", "a", "b", "c"}));
}

// A write that commits alone has no savepoint: its failure must still undo it.
TEST_F(GroupCommitTest, AWriteAloneThatFailsIsUndoneAndTheNextCommits) {
  const struct {
    const char* how;
    // The lambdas capture nothing, so they convert to function pointers; those that only throw
    // need the explicit return type, which would otherwise be void.
    Status (*fail)();
    ErrorCode code;
  } failures[] = {
      {"returns an error", [] { return Status::Error(ErrorCode::kNotFound, "no"); },
       ErrorCode::kNotFound},
      {"throws", []() -> Status { throw std::runtime_error("disk on fire"); },
       ErrorCode::kStoreError},
      {"runs out of memory", []() -> Status { throw std::bad_alloc(); }, ErrorCode::kTooLarge},
  };
  for (const auto& failure : failures) {
    // Each call returns before the next begins, so no write has another to share its commit. The
    // row holds the case's name, which Stored() would show if it were left behind.
    const Status status = commits_->Run([&](Connection& db) {
      Insert(failure.how)(db);
      return failure.fail();
    });
    EXPECT_EQ(status.code, failure.code) << failure.how;
  }
  EXPECT_TRUE(commits_->Run(Insert("after")).ok());
  EXPECT_EQ(Stored(), (std::set<std::string>{"after"}));
}

}  // namespace
}  // namespace dvksvc
