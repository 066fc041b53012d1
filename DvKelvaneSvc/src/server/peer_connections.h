// How many connections each peer (a uid) holds at once, against a cap per peer, so that one
// local user cannot take every descriptor of the service. Safe from any thread.
#ifndef DVKELVANESVC_SERVER_PEER_CONNECTIONS_H
#define DVKELVANESVC_SERVER_PEER_CONNECTIONS_H

#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "server/memory_budget.h"

namespace dvksvc {

class PeerConnections {
 public:
  using Peer = MemoryBudget::Peer;

  // One connection, counted while it lives when entered() is true. REQUIRES: the
  // PeerConnections outlives it.
  class Entry {
   public:
    Entry(Entry&& other) noexcept;
    Entry& operator=(Entry&&) = delete;
    ~Entry();
    bool entered() const { return owner_ != nullptr; }
    Peer peer() const { return peer_; }

   private:
    friend class PeerConnections;
    Entry(PeerConnections* owner, Peer peer) : owner_(owner), peer_(peer) {}
    PeerConnections* owner_;  // null: not counted (refused at the cap, or moved from)
    Peer peer_;
  };

  explicit PeerConnections(std::size_t cap) : cap_(cap) {}
  PeerConnections(const PeerConnections&) = delete;
  PeerConnections& operator=(const PeerConnections&) = delete;

  // Counts a connection of peer; not entered when peer holds cap() already.
  Entry Enter(Peer peer);
  std::size_t cap() const { return cap_; }
  std::size_t held_by(Peer peer) const;

 private:
  void Leave(Peer peer);

  const std::size_t cap_;
  mutable std::mutex mutex_;
  std::unordered_map<Peer, std::size_t> held_;  // guarded by mutex_; no zero entries
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_PEER_CONNECTIONS_H
