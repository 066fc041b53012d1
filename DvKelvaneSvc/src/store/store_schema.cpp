#include "store/store_schema.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace dvksvc {
namespace {

// Keys and collections are blobs: byte order, zero bytes kept. Items and their index
// entries are joined by the item's row id.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS items(
  id INTEGER PRIMARY KEY,
  coll BLOB NOT NULL,
  key BLOB NOT NULL,
  value BLOB NOT NULL,
  UNIQUE(coll, key));
CREATE TABLE IF NOT EXISTS member_index(
  coll BLOB NOT NULL,
  path BLOB NOT NULL,
  value BLOB NOT NULL,
  item INTEGER NOT NULL,
  PRIMARY KEY(coll, path, value, item)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS member_index_by_item ON member_index(item);
)";

}  // namespace

void ConfigureConnection(Connection& db, bool sync_full) {
  db.Exec(sync_full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

std::string PrepareSchema(Connection& db) {
  db.Exec("PRAGMA journal_mode=WAL");
  WriteTransaction transaction(db);
  db.Exec(kSchema);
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
