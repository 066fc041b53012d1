/*
 * Turns failures to open, prepare, bind, step or execute into SqliteError. A Connection keeps one
 * Statement per SQL text; a caller borrows it through StatementUse, binds, steps and reads
 * columns, and the reset at scope end readies it for the next use. WriteTransaction runs BEGIN
 * IMMEDIATE and COMMIT through the same cache. The database is opened without SQLite's own mutex,
 * so threads must not overlap on one connection.
 */
#include "sqlite/sqlite_db.h"

namespace dvksvc {
namespace {

[[noreturn]] void Throw(sqlite3* db, int code, const std::string& context) {
  // The message describes the latest call on db, so it is read before anything else uses the
  // connection.
  std::string what = context + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  throw SqliteError(code, what);
}

}  // namespace

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
  const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) Throw(db, rc, "prepare");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the argument may go away before Step. Indexes
// start at 1.
Statement& Statement::BindBlob(int index, const std::string& bytes) {
  // data() is never null, so an empty text binds a zero-length blob, not NULL.
  const int rc = sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                                   SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) Throw(db_, rc, "bind");
  return *this;
}

Statement& Statement::BindText(int index, const std::string& text) {
  const int rc =
      sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) Throw(db_, rc, "bind");
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Throw(db_, sqlite3_extended_errcode(db_), "step");
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  // The result repeats the error of the last step, which Step has already thrown. A reset alone
  // keeps the bindings, hence the next call.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Statement& Statement::BindInt64(int index, std::int64_t number) {
  const int rc = sqlite3_bind_int64(stmt_, index, number);
  if (rc != SQLITE_OK) Throw(db_, rc, "bind");
  return *this;
}

Statement& Statement::BindNull(int index) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) Throw(db_, rc, "bind");
  return *this;
}

bool Statement::ColumnIsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// NULL reads as 0 here; ColumnIsNull, asked first, tells them apart.
std::int64_t Statement::ColumnInt64(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::ColumnBytes(int column) const {
  std::string out;
  AppendColumnBytes(column, out);
  return out;
}

void Statement::AppendColumnBytes(int column, std::string& out) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  // NULL and a zero-length blob both give a null pointer and append nothing.
  if (data != nullptr) out.append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

Connection::Connection(const std::string& path) {
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string what =
        "open " + path + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    // A failed open usually still leaves a handle to close, and the destructor does not run after
    // a throwing constructor.
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(rc, what);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, &Connection::OnBusy, this);
}

int Connection::OnBusy(void* self, int tries) {
  auto* connection = static_cast<Connection*>(self);
  const auto now = std::chrono::steady_clock::now();
  // SQLite counts tries from 0 for each lock, so the clock restarts there. A call 1999 ms later
  // sleeps again; one at 2000 ms gives up with SQLITE_BUSY.
  if (tries == 0) connection->busy_since_ = now;
  if (now - connection->busy_since_ >= kDefaultBusyWait) return 0;
  sqlite3_sleep(1);
  return 1;
}

Connection::~Connection() {
  statements_.clear();  // finalize before close
  sqlite3_close(db_);
}

void Connection::Exec(const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string what = "exec: " + std::string(message != nullptr ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    throw SqliteError(sqlite3_extended_errcode(db_), what);
  }
}

Statement& Connection::Prepared(const std::string& sql) {
  std::unique_ptr<Statement>& slot = statements_[sql];
  // If preparing throws, the slot stays empty and the next call tries again. Overlapping uses of
  // one text would share a cursor.
  if (!slot) slot = std::make_unique<Statement>(db_, sql);
  return *slot;
}

int Connection::Changes() const { return sqlite3_changes(db_); }

WriteTransaction::WriteTransaction(Connection& connection) : connection_(connection) {
  // Takes the write lock now, so the wait for another writer happens here.
  StatementUse begin(connection_.Prepared("BEGIN IMMEDIATE"));
  begin->Run();
}

WriteTransaction::~WriteTransaction() {
  if (!open_) return;
  // A failed statement may already have rolled back; ROLLBACK then fails harmlessly.
  sqlite3_exec(connection_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::Commit() {
  Statement& commit = connection_.Prepared("COMMIT");
  StatementUse use(commit);
  use->Run();
  // Reached only when COMMIT succeeded; otherwise the destructor rolls back.
  open_ = false;
}

}  // namespace dvksvc
