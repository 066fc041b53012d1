#include "store/writer_index_paths.h"

#include "store/index_catalog.h"

namespace dvksvc {

WriterIndexPaths::WriterIndexPaths(Connection& writer) {
  sqlite3_commit_hook(writer.raw(), &WriterIndexPaths::OnCommit, this);
  sqlite3_rollback_hook(writer.raw(), &WriterIndexPaths::OnRollback, this);
}

const std::vector<std::string>& WriterIndexPaths::Of(Connection& db,
                                                     const std::string& collection) {
  if (changing_) {
    read_ = IndexedPaths(db, collection);
    return read_;
  }
  auto kept = kept_.find(collection);
  if (kept != kept_.end()) return kept->second;
  if (kept_.size() >= kMaxCollections) kept_.clear();
  return kept_.emplace(collection, IndexedPaths(db, collection)).first->second;
}

void WriterIndexPaths::Changing() {
  changing_ = true;
  kept_.clear();
}

// Whether the commit then succeeds or fails (and rolls back), nothing was kept since the
// change: the next listing is read from what the next transaction begins with.
int WriterIndexPaths::OnCommit(void* self) {
  static_cast<WriterIndexPaths*>(self)->changing_ = false;
  return 0;
}

void WriterIndexPaths::OnRollback(void* self) {
  static_cast<WriterIndexPaths*>(self)->changing_ = false;
}

}  // namespace dvksvc
