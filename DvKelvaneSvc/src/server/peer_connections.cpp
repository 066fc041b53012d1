/*
 * Counts live connections per peer under a mutex: Enter adds one and hands out an Entry, whose
 * destructor takes it off again through Leave.
 */
#include "server/peer_connections.h"

namespace dvksvc {

// The source lets go of the owner, so one connection is taken off once, however often its Entry
// moves.
PeerConnections::Entry::Entry(Entry&& other) noexcept : owner_(other.owner_), peer_(other.peer_) {
  other.owner_ = nullptr;
}

PeerConnections::Entry::~Entry() {
  if (owner_ != nullptr) owner_->Leave(peer_);
}

PeerConnections::Entry PeerConnections::Enter(Peer peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t& held = held_[peer];
  if (held >= cap_) {
    // With a cap of zero, the lookup above has just made this entry.
    if (held == 0) held_.erase(peer);
    return Entry(nullptr, peer);
  }
  ++held;
  return Entry(this, peer);
}

std::size_t PeerConnections::held_by(Peer peer) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = held_.find(peer);
  return found == held_.end() ? 0 : found->second;
}

void PeerConnections::Leave(Peer peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = held_.find(peer);
  if (--found->second == 0) held_.erase(found);
}

}  // namespace dvksvc
