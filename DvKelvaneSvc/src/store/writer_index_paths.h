// The writers' view of the index listing kept in memory: the paths of each collection whose
// entries writes keep (listed building or ready), exact for the writer's transaction without
// a read of indexed_paths per write. The listing changes only in writes that build or drop
// an index, which say so first (Changing): from then until that transaction ends the paths
// are read from the table and nothing is kept, so a copy is only ever taken of a listing
// that a transaction began with and that no savepoint or rollback can take back.
#ifndef DVKELVANESVC_STORE_WRITER_INDEX_PATHS_H
#define DVKELVANESVC_STORE_WRITER_INDEX_PATHS_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "sqlite/sqlite_db.h"

namespace dvksvc {

class WriterIndexPaths {
 public:
  // Watches the ends of writer's transactions (its commit and rollback hooks). Must outlive
  // writer, and be used only by the one thread that writes through it at a time.
  explicit WriterIndexPaths(Connection& writer);
  WriterIndexPaths(const WriterIndexPaths&) = delete;
  WriterIndexPaths& operator=(const WriterIndexPaths&) = delete;

  // The paths of collection that the transaction open on db lists as building or ready.
  // Valid until the next call.
  const std::vector<std::string>& Of(Connection& db, const std::string& collection);
  // Called by a write before it may change the listing.
  void Changing();

  // Past this many collections the copies are all forgotten, so that writes into ever new
  // collections cannot grow them.
  static constexpr std::size_t kMaxCollections = 1024;

 private:
  static int OnCommit(void* self);
  static void OnRollback(void* self);

  std::map<std::string, std::vector<std::string>> kept_;
  std::vector<std::string> read_;  // the last listing read while changing_
  bool changing_ = false;          // the open transaction may have changed the listing
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_WRITER_INDEX_PATHS_H
