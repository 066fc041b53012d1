// Thin owners of SQLite connections and statements. Errors become SqliteError exceptions so
// that a caller can roll a whole transaction back from one place.
#ifndef DVKELVANESVC_SQLITE_SQLITE_DB_H
#define DVKELVANESVC_SQLITE_SQLITE_DB_H

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace dvksvc {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  // The primary or extended SQLite result code.
  int code() const { return code_; }

 private:
  int code_;
};

// One prepared statement. Reset between uses by Reset(); texts are bound as blobs so that
// comparisons and ordering are by bytes and zero bytes survive.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& BindBlob(int index, const std::string& bytes);
  Statement& BindText(int index, const std::string& text);
  Statement& BindInt64(int index, std::int64_t number);
  Statement& BindNull(int index);
  // Steps once: true when a row is ready, false when done. Throws on error.
  bool Step();
  // Steps to the end, expecting no row.
  void Run();
  void Reset();

  std::int64_t ColumnInt64(int column) const;
  bool ColumnIsNull(int column) const;
  std::string ColumnBytes(int column) const;
  // Appends the column's bytes to out without an intermediate copy.
  void AppendColumnBytes(int column, std::string& out) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope ends, so that a cached statement holds no read lock.
class StatementUse {
 public:
  explicit StatementUse(Statement& statement) : statement_(statement) {}
  ~StatementUse() { statement_.Reset(); }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  Statement* operator->() { return &statement_; }
  Statement& operator*() { return statement_; }

 private:
  Statement& statement_;
};

// One connection with its cache of prepared statements. Used by one thread at a time.
class Connection {
 public:
  // Opens (creating when absent) the database file at path. A statement that finds a lock
  // held by another connection tries again every millisecond, for kDefaultBusyWait at most.
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements that return nothing.
  void Exec(const std::string& sql);
  // The cached statement for sql, prepared on first use.
  Statement& Prepared(const std::string& sql);
  // The rows that the last statement inserted, changed or deleted.
  int Changes() const;
  sqlite3* raw() const { return db_; }

  // How long a statement tries again for a lock that another connection holds. The store's
  // one writer waits for the checkpointer, which holds writes back for less than a tenth of
  // a second: well under the reply deadline, so that a write that gives up is still
  // answered.
  static constexpr std::chrono::milliseconds kDefaultBusyWait{2000};

 private:
  // SQLite's own busy handler sleeps ever longer between tries (up to 100 ms), so a waiter
  // could sleep on long after the lock was freed; this one looks again every millisecond.
  static int OnBusy(void* self, int tries);

  sqlite3* db_ = nullptr;
  std::chrono::steady_clock::time_point busy_since_;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
};

// A write transaction (BEGIN IMMEDIATE) that rolls back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Connection& connection);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void Commit();

 private:
  Connection& connection_;
  bool open_ = true;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SQLITE_SQLITE_DB_H
