/*
 * Keeps counts of all bytes, of bytes in large holdings and of bytes per peer under one mutex, and
 * admits a growth only when it fits every bound. The budget has no record of single holdings, so
 * each Holding passes in its own size, which shows when it crosses kSmallBytes.
 */
#include "server/memory_budget.h"

namespace dvksvc {

MemoryBudget::MemoryBudget(std::size_t capacity, std::size_t peer_share, std::size_t small_reserve)
    : capacity_(capacity), peer_share_(peer_share), small_reserve_(small_reserve) {}

std::size_t MemoryBudget::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

std::size_t MemoryBudget::held_by(Peer peer) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = by_peer_.find(peer);
  return found == by_peer_.end() ? 0 : found->second;
}

MemoryBudget::Verdict MemoryBudget::Grow(Peer peer, std::size_t from, std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = by_peer_.find(peer);
  const std::size_t peer_held = found == by_peer_.end() ? 0 : found->second;
  // Compared with what is left, not as a sum, so that a huge bytes cannot wrap; the counts never
  // pass their limits, so the subtraction cannot either.
  if (bytes > peer_share_ - peer_held) return Verdict::kOverPeerShare;
  if (bytes > capacity_ - held_) return Verdict::kOverTotal;
  // A holding that becomes large brings all its bytes into the large part.
  std::size_t large_growth = 0;
  // A holding of 60 KiB taking 10 becomes large and adds all 70; its next 10 add just 10.
  if (from + bytes > kSmallBytes) large_growth = from > kSmallBytes ? bytes : from + bytes;
  if (large_growth > capacity_ - small_reserve_ - held_large_) return Verdict::kOverTotal;
  held_ += bytes;
  held_large_ += large_growth;
  if (found == by_peer_.end()) {
    by_peer_.emplace(peer, bytes);
  } else {
    found->second += bytes;
  }
  return Verdict::kTaken;
}

void MemoryBudget::Shrink(Peer peer, std::size_t from, std::size_t to) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ -= from - to;
  // From 70 KiB to 10, all 70 leave the large count and none return.
  if (from > kSmallBytes) held_large_ -= from;
  if (to > kSmallBytes) held_large_ += to;
  const auto found = by_peer_.find(peer);
  found->second -= from - to;
  if (found->second == 0) by_peer_.erase(found);
}

MemoryBudget::Verdict MemoryBudget::Holding::Take(std::size_t bytes) {
  // Growing by zero could leave a zero entry in by_peer_.
  if (bytes == 0) return Verdict::kTaken;
  const Verdict verdict = budget_.Grow(peer_, size_, bytes);
  if (verdict == Verdict::kTaken) size_ += bytes;
  return verdict;
}

MemoryBudget::Verdict MemoryBudget::Holding::Resize(std::size_t bytes) {
  if (bytes > size_) return Take(bytes - size_);
  if (bytes < size_) budget_.Shrink(peer_, size_, bytes);
  size_ = bytes;
  return Verdict::kTaken;
}

}  // namespace dvksvc
