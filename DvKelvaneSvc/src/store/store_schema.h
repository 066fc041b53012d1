// The database layout, its version and its migration, and the checks made before a store
// is used.
#ifndef DVKELVANESVC_STORE_STORE_SCHEMA_H
#define DVKELVANESVC_STORE_STORE_SCHEMA_H

#include <stdexcept>
#include <string>

#include "sqlite/sqlite_db.h"

namespace dvksvc {

// The layout that this service writes, kept in PRAGMA user_version. 0 is the layout of
// stores written before the version was kept (every short member indexed); 1 indexes the
// member paths listed in indexed_paths alone; 2 lists each path with the state of its index
// and gives every item with a value at an indexed path an entry.
constexpr int kSchemaVersion = 2;

// A store that the service must not open, and why.
class StoreRefused : public std::runtime_error {
 public:
  enum class Reason {
    kNewerSchema,  // written by a newer service; left untouched
    kDamaged,      // the file is not a sound database
  };
  StoreRefused(Reason reason, const std::string& what)
      : std::runtime_error(what), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

// True for the SQLite result codes that mean a damaged file.
bool IsCorruption(int code);

// Sets the per-connection options: durability, lock waits.
void ConfigureConnection(Connection& db, bool sync_full);

// Sets the options of the one connection that writes, on top of ConfigureConnection's.
void ConfigureWriter(Connection& db);

// Makes the file at path (open in db) a store of kSchemaVersion and returns its identifier,
// made and kept on first open. Before anything is written: throws StoreRefused for a store
// of a newer version or one that fails SQLite's quick check. A store of an older version is
// migrated in place in one transaction. Throws SqliteError for other failures, a file that
// cannot be put in WAL mode among them.
std::string PrepareSchema(Connection& db, const std::string& path);

// A new GUID in braces, upper-case hex, from a random source.
std::string NewGuid();

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_STORE_SCHEMA_H
