// Copies the write-ahead log back into the database file on a thread of its own, so that
// no write waits for that copy (and its syncs) on its way to the reply. The writer's
// connection tells after each commit how long the log has grown.
#ifndef DVKELVANESVC_STORE_CHECKPOINTER_H
#define DVKELVANESVC_STORE_CHECKPOINTER_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sqlite/sqlite_db.h"

namespace dvksvc {

class Checkpointer {
 public:
  // Checkpoints the database at path through a connection of its own.
  explicit Checkpointer(const std::string& path);
  // Stops the thread. Every writer connection watched must be closed before.
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Takes over writer's checkpoints: after each of its commits that leaves the log at
  // kLogFrames pages or more, the thread checkpoints.
  void Watch(Connection& writer);

  // The log length, in pages, that starts a checkpoint (SQLite's own default).
  static constexpr int kLogFrames = 1000;

 private:
  static int OnCommit(void* self, sqlite3* db, const char* name, int frames);
  void Run();

  std::unique_ptr<Connection> db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_CHECKPOINTER_H
