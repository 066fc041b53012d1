#include "store/checkpointer.h"

namespace dvksvc {

Checkpointer::Checkpointer(const std::string& path) : db_(std::make_unique<Connection>(path)) {
  // A connection checkpoints only once it has seen that the file is in WAL mode.
  db_->Exec("PRAGMA journal_mode=WAL");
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

int Checkpointer::OnCommit(void* self, sqlite3*, const char*, int frames) {
  auto* checkpointer = static_cast<Checkpointer*>(self);
  checkpointer->logged_frames_.store(frames, std::memory_order_relaxed);
  if (frames >= kLogFrames) {
    {
      std::lock_guard<std::mutex> lock(checkpointer->mutex_);
      checkpointer->wanted_ = true;
    }
    checkpointer->wake_.notify_one();
  }
  return SQLITE_OK;
}

void Checkpointer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return wanted_ || stopping_; });
    if (stopping_) return;
    wanted_ = false;
    lock.unlock();
    // Passive while the log is short: copies what no reader still needs and waits for
    // nobody; what is left goes with a later checkpoint. A restart when it is long: writes
    // wait (within their busy timeout) while it copies and readers finish.
    const bool restart = logged_frames_.load(std::memory_order_relaxed) >= kRestartFrames;
    sqlite3_wal_checkpoint_v2(db_->raw(), nullptr,
                              restart ? SQLITE_CHECKPOINT_RESTART : SQLITE_CHECKPOINT_PASSIVE,
                              nullptr, nullptr);
    lock.lock();
  }
}

}  // namespace dvksvc
