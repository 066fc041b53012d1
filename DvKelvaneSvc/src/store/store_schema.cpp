#include "store/store_schema.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace dvksvc {
namespace {

// Keys and collections are blobs: byte order, zero bytes kept. Both tables are ordered by
// their primary keys, so an index entry leads straight to its item, and the entries for one
// member value come in key order. Entries exist for the paths in indexed_paths alone; an
// item's entries are found from its value, which is why no index on the item's key is kept
// beside them. indexed_paths says how far each path's index is (index_catalog.h).
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS items(
  coll BLOB NOT NULL,
  key BLOB NOT NULL,
  value BLOB NOT NULL,
  PRIMARY KEY(coll, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS member_index(
  coll BLOB NOT NULL,
  path BLOB NOT NULL,
  value BLOB NOT NULL,
  key BLOB NOT NULL,
  PRIMARY KEY(coll, path, value, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS indexed_paths(
  coll BLOB NOT NULL,
  path BLOB NOT NULL,
  state INTEGER NOT NULL,
  done_through BLOB,
  PRIMARY KEY(coll, path)) WITHOUT ROWID;
)";

int UserVersion(Connection& db) {
  StatementUse select(db.Prepared("PRAGMA user_version"));
  return select->Step() ? static_cast<int>(select->ColumnInt64(0)) : 0;
}

// SQLite's quick check: the structure of every page, without matching indexes to tables.
// Its first finding, or empty when the file is sound.
std::string QuickCheckFinding(Connection& db) {
  StatementUse check(db.Prepared("PRAGMA quick_check(1)"));
  if (!check->Step()) return "the quick check gave no result";
  const std::string finding = check->ColumnBytes(0);
  return finding == "ok" ? std::string() : finding;
}

// Version 0 indexed every short member of every item; version 1 listed its paths without a
// state and left items with long or structured values at a path without an entry. Their
// entries go: paths are indexed again as queries name them.
void MigrateIndexes(Connection& db) {
  db.Exec("DROP TABLE IF EXISTS member_index");
  db.Exec("DROP TABLE IF EXISTS indexed_paths");
}

// Readers beside the one writer, and a write that costs one append to the log, need WAL
// mode; SQLite keeps the file's old mode, and says which, when it cannot have it.
void SetWalMode(Connection& db, const std::string& path) {
  std::string mode;
  {
    StatementUse set(db.Prepared("PRAGMA journal_mode=WAL"));
    if (set->Step()) mode = set->ColumnBytes(0);
  }
  if (mode != "wal") {
    throw SqliteError(SQLITE_ERROR, "the store " + path +
                                        " cannot be put in WAL mode (its journal mode stays \"" +
                                        mode + "\"); it needs a local file system");
  }
}

}  // namespace

bool IsCorruption(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void ConfigureConnection(Connection& db, bool sync_full) {
  db.Exec(sync_full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
#if !defined(_WIN32)
  // Reads of the database file through a mapping that all connections share in the page
  // cache of the system, instead of a read call per page missing from each connection's
  // own cache. Not in the 32-bit Windows build: every connection maps on its own, and the
  // address space is small.
  db.Exec("PRAGMA mmap_size=1073741824");
#endif
}

void ConfigureWriter(Connection& db) {
  // A write transaction reads the pages it changes by a read call, never from the mapping:
  // a larger cache keeps the pages of the index that writes keep changing. Statement
  // journals in memory: a savepoint's journal would otherwise spill into a temporary file,
  // made and removed for a single write.
  db.Exec("PRAGMA cache_size=-32768");
  db.Exec("PRAGMA temp_store=MEMORY");
}

std::string PrepareSchema(Connection& db, const std::string& path) {
  int version = 0;
  try {
    version = UserVersion(db);
    if (version > kSchemaVersion) {
      throw StoreRefused(StoreRefused::Reason::kNewerSchema,
                         "the store " + path + " has schema version " + std::to_string(version) +
                             ", newer than this service's " + std::to_string(kSchemaVersion) +
                             ": a newer DvKelvaneSvc wrote it; it was left untouched");
    }
    const std::string finding = QuickCheckFinding(db);
    if (!finding.empty()) {
      throw StoreRefused(StoreRefused::Reason::kDamaged,
                         "the store " + path + " is damaged: " + finding);
    }
  } catch (const SqliteError& e) {
    if (!IsCorruption(e.code())) throw;
    throw StoreRefused(StoreRefused::Reason::kDamaged,
                       "the store " + path + " is damaged: " + e.what());
  }

  SetWalMode(db, path);
  WriteTransaction transaction(db);
  if (version < 2) MigrateIndexes(db);
  db.Exec(kSchema);
  db.Exec("PRAGMA user_version=" + std::to_string(kSchemaVersion));
  std::string guid;
  {
    StatementUse select(db.Prepared("SELECT value FROM meta WHERE name='guid'"));
    if (select->Step()) guid = select->ColumnBytes(0);
  }
  if (guid.empty()) {
    guid = NewGuid();
    StatementUse insert(db.Prepared("INSERT INTO meta(name, value) VALUES('guid', ?1)"));
    insert->BindText(1, guid).Run();
  }
  transaction.Commit();
  return guid;
}

std::string NewGuid() {
  std::random_device random;
  std::uint32_t words[4];
  for (std::uint32_t& word : words) word = random();
  // Version 4, variant 1.
  words[1] = (words[1] & 0xFFFF0FFFu) | 0x00004000u;
  words[2] = (words[2] & 0x3FFFFFFFu) | 0x80000000u;
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}", words[0], words[1] >> 16,
                words[1] & 0xFFFFu, words[2] >> 16, words[2] & 0xFFFFu, words[3]);
  return text;
}

}  // namespace dvksvc
