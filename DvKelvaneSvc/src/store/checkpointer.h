// Copies the write-ahead log back into the database file on a thread of its own, so that
// no write waits for that copy (and its syncs) on its way to the reply, and keeps the log
// small under any load. The writer's connection tells after each commit how long the log
// has grown; the thread is woken once the log has grown by kLogFrames pages since it was
// last woken (or since the log started over), not after every commit of a long log: each
// checkpoint syncs the database file, and a checkpoint per commit would cost a write that
// sync and the thread's turn.
//
// A passive checkpoint never waits, but copies only what no reader still needs, and the
// log starts over from its beginning only once everything was copied while no reader used
// it: under steady reads and writes that moment never comes and the log grows without end.
// So when the log is past kRestartFrames after a passive checkpoint, the checkpoint restarts
// the log: it holds new writes back, copies what the passive one left, waits for the
// readers of older snapshots to finish (new readers read the database file and do not
// count), and the next write starts the log from its beginning. It waits kBusyWait at most,
// so that no write waits longer for it; when they take longer it lets the writes go and
// tries again kRetryAfter later. The log file is cut back to kLogLimitBytes whenever it
// starts over, so that it stays near kRestartFrames pages under sustained load (bench:
// BM_LogUnderSustainedLoad).
#ifndef DVKELVANESVC_STORE_CHECKPOINTER_H
#define DVKELVANESVC_STORE_CHECKPOINTER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sqlite/sqlite_db.h"
#include "store/store_health.h"

namespace dvksvc {

class Checkpointer {
 public:
  // Checkpoints the database at path through a connection of its own. report, which may be
  // empty, is told when checkpoints start failing (once, however often they fail after) and
  // when they succeed again; and when restarts of the log have given way to readers for
  // stuck_after on end (the log then grows past its bound), and when one succeeds again.
  explicit Checkpointer(const std::string& path, FaultReport report = nullptr,
                        std::chrono::milliseconds stuck_after = kStuckAfter);
  // Stops the thread. Every writer connection watched must be closed before.
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Takes over writer's checkpoints: after a commit that leaves the log kLogFrames pages
  // longer than when the thread was last woken, or that makes it reach kRestartFrames, the
  // thread checkpoints. Sets writer's log size limit. One writer at a time.
  void Watch(Connection& writer);

  // The growth of the log, in pages, that starts a passive checkpoint (SQLite's own
  // default length for one).
  static constexpr int kLogFrames = 1000;
  // The log length, in pages, past which the log is restarted (16 MiB of 4 KiB pages).
  static constexpr int kRestartFrames = 4096;
  // What the log file is cut back to when it starts over.
  static constexpr std::int64_t kLogLimitBytes = 16 * 1024 * 1024;
  // The longest that a restart holds writes back waiting for readers.
  static constexpr std::chrono::milliseconds kBusyWait{50};
  // The pause before a restart that gave up is tried again.
  static constexpr std::chrono::milliseconds kRetryAfter{200};
  // How long restarts may keep giving way before the log says so.
  static constexpr std::chrono::milliseconds kStuckAfter{10000};

 private:
  static int OnCommit(void* self, sqlite3* db, const char* name, int frames);
  // Tries again every millisecond until busy_until_.
  static int OnBusy(void* self, int tries);
  void Run();
  // One passive checkpoint, and a restart when the log is long and all of it was copied.
  // True when the log is still to be restarted.
  bool Checkpoint();
  // Tells report when rc is the first failure after a success, or the first success after
  // a failure. SQLITE_BUSY is no failure: the restart is tried again.
  void Judge(int rc, const char* mode);
  // Keeps track of restarts that gave way (rc SQLITE_BUSY) and tells report as above.
  void JudgeRestart(int rc, int logged);

  const std::string path_;
  const FaultReport report_;
  std::unique_ptr<Connection> db_;
  bool failing_ = false;  // the last checkpoint failed; on the thread only
  const std::chrono::milliseconds stuck_after_;
  // On the thread only: the end of the current wait for readers; since when restarts have
  // given way (none while giving_way_ is false); whether report was told so.
  std::chrono::steady_clock::time_point busy_until_;
  bool giving_way_ = false;
  std::chrono::steady_clock::time_point giving_way_since_;
  bool told_stuck_ = false;
  // On the writer's thread only: the log's length after the last commit, and the length
  // at which the thread is woken next.
  int logged_frames_ = 0;
  int wake_at_frames_ = kLogFrames;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_CHECKPOINTER_H
