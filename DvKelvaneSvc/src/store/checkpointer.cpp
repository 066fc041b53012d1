#include "store/checkpointer.h"

#include <algorithm>
#include <utility>

namespace dvksvc {

Checkpointer::Checkpointer(const std::string& path, FaultReport report,
                           std::chrono::milliseconds stuck_after)
    : path_(path),
      report_(std::move(report)),
      db_(std::make_unique<Connection>(path)),
      stuck_after_(stuck_after) {
  // A connection checkpoints only once it has seen that the file is in WAL mode.
  db_->Exec("PRAGMA journal_mode=WAL");
  // The wait for readers of a restart, which holds writes back; also the wait for the
  // writer's lock, which holds nobody.
  sqlite3_busy_handler(db_->raw(), &Checkpointer::OnBusy, this);
  thread_ = std::thread([this] { Run(); });
}

Checkpointer::~Checkpointer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Checkpointer::Watch(Connection& writer) {
  // The connection that starts the log over is the one that cuts the file back.
  writer.Exec("PRAGMA journal_size_limit=" + std::to_string(kLogLimitBytes));
  // Replaces the connection's automatic checkpoint, which runs inside the commit.
  sqlite3_wal_hook(writer.raw(), &Checkpointer::OnCommit, this);
}

int Checkpointer::OnBusy(void* self, int) {
  auto* checkpointer = static_cast<Checkpointer*>(self);
  if (std::chrono::steady_clock::now() >= checkpointer->busy_until_) return 0;
  sqlite3_sleep(1);
  return 1;
}

int Checkpointer::OnCommit(void* self, sqlite3*, const char*, int frames) {
  auto* checkpointer = static_cast<Checkpointer*>(self);
  // A log shorter than after the commit before has started over from its beginning.
  if (frames < checkpointer->logged_frames_) checkpointer->wake_at_frames_ = kLogFrames;
  checkpointer->logged_frames_ = frames;
  if (frames < checkpointer->wake_at_frames_) return SQLITE_OK;
  // The restart is due at kRestartFrames: the growth that wakes the thread next stops there.
  checkpointer->wake_at_frames_ =
      frames < kRestartFrames ? std::min(frames + kLogFrames, kRestartFrames) : frames + kLogFrames;
  {
    std::lock_guard<std::mutex> lock(checkpointer->mutex_);
    checkpointer->wanted_ = true;
  }
  checkpointer->wake_.notify_one();
  return SQLITE_OK;
}

void Checkpointer::Run() {
  bool restart_due = false;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (restart_due) {
      // Writes that came meanwhile do not call the restart back early: they would meet a
      // second hold right behind the first.
      wake_.wait_for(lock, kRetryAfter, [this] { return stopping_; });
    } else {
      wake_.wait(lock, [this] { return wanted_ || stopping_; });
    }
    if (stopping_) return;
    wanted_ = false;
    lock.unlock();
    restart_due = Checkpoint();
    lock.lock();
  }
}

bool Checkpointer::Checkpoint() {
  int logged = 0;
  busy_until_ = std::chrono::steady_clock::now() + kBusyWait;
  int rc =
      sqlite3_wal_checkpoint_v2(db_->raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, nullptr);
  Judge(rc, "passive");
  if (rc != SQLITE_OK || logged < kRestartFrames) return false;
  // What is left to copy (the frames that readers still needed) is little: the restart
  // holds writes back for that copy and for the wait, within kBusyWait, for those readers.
  // SQLite may wait more than once in one checkpoint: the bound is on all of them together.
  busy_until_ = std::chrono::steady_clock::now() + kBusyWait;
  rc = sqlite3_wal_checkpoint_v2(db_->raw(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  Judge(rc, "restart");
  JudgeRestart(rc, logged);
  return rc == SQLITE_BUSY;
}

void Checkpointer::JudgeRestart(int rc, int logged) {
  const auto now = std::chrono::steady_clock::now();
  if (rc != SQLITE_BUSY) {
    if (told_stuck_ && report_)
      report_("the write-ahead log of the store " + path_ + " starts over again");
    giving_way_ = false;
    told_stuck_ = false;
    return;
  }
  if (!giving_way_) {
    giving_way_ = true;
    giving_way_since_ = now;
  }
  if (told_stuck_ || now - giving_way_since_ < stuck_after_) return;
  told_stuck_ = true;
  if (report_) {
    report_("the write-ahead log of the store " + path_ + " has not started over for " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(now - giving_way_since_).count()) +
            " s: readers of older snapshots keep it; it holds " + std::to_string(logged) +
            " pages and grows until they finish (told once)");
  }
}

void Checkpointer::Judge(int rc, const char* mode) {
  if (rc == SQLITE_BUSY) return;
  const bool failed = rc != SQLITE_OK;
  if (failed == failing_) return;
  failing_ = failed;
  if (!report_) return;
  if (failed) {
    report_(std::string("a ") + mode + " checkpoint of the store " + path_ +
            " failed: " + sqlite3_errmsg(db_->raw()) +
            "; the write-ahead log grows until one succeeds (told once)");
  } else {
    report_("checkpoints of the store " + path_ + " succeed again");
  }
}

}  // namespace dvksvc
