// The database layout, and its creation on first open.
#ifndef DVKELVANESVC_STORE_STORE_SCHEMA_H
#define DVKELVANESVC_STORE_STORE_SCHEMA_H

#include <string>

#include "sqlite/sqlite_db.h"

namespace dvksvc {

// Sets the per-connection options: durability, lock waits.
void ConfigureConnection(Connection& db, bool sync_full);

// Sets the options of the one connection that writes, on top of ConfigureConnection's.
void ConfigureWriter(Connection& db);

// Switches the file to WAL, creates the tables when missing and returns the store's
// identifier, made and kept on first open.
std::string PrepareSchema(Connection& db);

// A new GUID in braces, upper-case hex, from a random source.
std::string NewGuid();

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_STORE_SCHEMA_H
