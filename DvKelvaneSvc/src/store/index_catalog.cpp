#include "store/index_catalog.h"

#include <json/value.h>

#include "sdswire/json_read.h"
#include "store/member_index.h"

namespace dvksvc {

void IndexCatalog::Load(Connection& db) {
  std::map<std::string, std::set<std::string>> paths;
  {
    StatementUse select(db.Prepared("SELECT coll, path FROM indexed_paths"));
    while (select->Step()) paths[select->ColumnBytes(0)].insert(select->ColumnBytes(1));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  paths_ = std::move(paths);
}

bool IndexCatalog::Has(const std::string& collection, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = paths_.find(collection);
  return it != paths_.end() && it->second.count(path) != 0;
}

bool IndexCatalog::HasRoom(const std::string& collection) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = paths_.find(collection);
  return it == paths_.end() || it->second.size() < kMaxIndexedPathsPerCollection;
}

void IndexCatalog::Add(const std::string& collection, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  paths_[collection].insert(path);
}

std::vector<std::string> IndexedPaths(Connection& db, const std::string& collection) {
  std::vector<std::string> paths;
  StatementUse select(db.Prepared("SELECT path FROM indexed_paths WHERE coll=?1"));
  select->BindBlob(1, collection);
  while (select->Step()) paths.push_back(select->ColumnBytes(0));
  return paths;
}

void BuildIndex(Connection& db, const std::string& collection, const std::string& path) {
  {
    StatementUse listed(db.Prepared("SELECT 1 FROM indexed_paths WHERE coll=?1 AND path=?2"));
    listed->BindBlob(1, collection).BindBlob(2, path);
    if (listed->Step()) return;
  }
  {
    StatementUse list(db.Prepared("INSERT INTO indexed_paths(coll, path) VALUES(?1, ?2)"));
    list->BindBlob(1, collection).BindBlob(2, path).Run();
  }
  StatementUse items(db.Prepared("SELECT key, value FROM items WHERE coll=?1"));
  items->BindBlob(1, collection);
  StatementUse insert(
      db.Prepared("INSERT INTO member_index(coll, path, value, key) VALUES(?1, ?2, ?3, ?4)"));
  std::string value;
  Json::Value document;
  std::vector<IndexEntry> entry;
  while (items->Step()) {
    value.clear();
    items->AppendColumnBytes(1, value);
    // A value that does not parse holds no member, as a query that reads the documents
    // finds too.
    if (!sdswire::ParseJson(value, document)) continue;
    entry.clear();
    AddIndexEntry(document, path, entry);
    if (entry.empty()) continue;
    insert->BindBlob(1, collection).BindBlob(2, path).BindBlob(3, entry.front().value);
    insert->BindBlob(4, items->ColumnBytes(0)).Run();
    insert->Reset();
  }
}

}  // namespace dvksvc
