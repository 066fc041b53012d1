// Copies the write-ahead log back into the database file on a thread of its own, so that
// no write waits for that copy (and its syncs) on its way to the reply, and keeps the log
// small under any load. The writer's connection tells after each commit how long the log
// has grown.
//
// A passive checkpoint never waits, but copies only what no reader still needs, and the
// log starts over from its beginning only once everything was copied while no reader used
// it: under steady reads and writes that moment never comes and the log grows without end.
// So past kRestartFrames the checkpoint restarts the log: it holds new writes back, copies
// everything, waits for the readers of older snapshots to finish (they are single
// requests), and the next write starts the log from its beginning. The log file is cut
// back to kLogLimitBytes whenever it starts over, so that it stays near
// kRestartFrames pages under sustained load (bench: BM_LogUnderSustainedLoad).
#ifndef DVKELVANESVC_STORE_CHECKPOINTER_H
#define DVKELVANESVC_STORE_CHECKPOINTER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
  // kLogFrames pages or more, the thread checkpoints. Sets writer's log size limit.
  void Watch(Connection& writer);

  // The log length, in pages, that starts a passive checkpoint (SQLite's own default).
  static constexpr int kLogFrames = 1000;
  // The log length, in pages, past which the log is restarted (16 MiB of 4 KiB pages).
  static constexpr int kRestartFrames = 4096;
  // What the log file is cut back to when it starts over.
  static constexpr std::int64_t kLogLimitBytes = 16 * 1024 * 1024;

 private:
  static int OnCommit(void* self, sqlite3* db, const char* name, int frames);
  void Run();

  std::unique_ptr<Connection> db_;
  std::atomic<int> logged_frames_{0};  // the log's length after the last commit
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_CHECKPOINTER_H
