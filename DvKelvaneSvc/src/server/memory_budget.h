// A bound on the memory that the requests and replies of all connections hold at once, so
// that the service's memory stays within a known figure whatever its local users send or
// leave unread, and so that no one user can take it from the others:
//
//   - all holdings together stay within the capacity;
//   - the holdings of one peer (a uid on Linux) stay within its share, half the capacity
//     by default, so that one user holding all it may leaves the other half to the rest;
//   - a reserve at the top of the capacity is kept for small holdings (a request or reply
//     of at most kSmallBytes): large ones together stay below capacity - reserve, so that
//     VERSION and small writes are served while large requests fill the rest.
//
// A request is held from its first byte read until its reply is built; a reply from when
// it is built until it has been written or its deadline has passed.
//
// Threads: MemoryBudget is safe from any thread. A Holding belongs to one connection and is
// used by one thread at a time (the one serving or advancing that connection).
#ifndef DVKELVANESVC_SERVER_MEMORY_BUDGET_H
#define DVKELVANESVC_SERVER_MEMORY_BUDGET_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace dvksvc {

class MemoryBudget {
 public:
  // Who bytes are held for: the peer's uid on Linux; one key for every client where the
  // platform gives no identity.
  using Peer = std::uint32_t;
  // A holding of at most this many bytes is small and may use the reserve.
  static constexpr std::size_t kSmallBytes = 64 * 1024;

  enum class Verdict {
    kTaken,
    kOverPeerShare,  // the peer holds its share already
    kOverTotal,      // all holdings together hold the capacity (or, for large, all but the
                     // reserve)
  };

  // REQUIRES: small_reserve < capacity, peer_share <= capacity.
  MemoryBudget(std::size_t capacity, std::size_t peer_share, std::size_t small_reserve);
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  std::size_t capacity() const { return capacity_; }
  std::size_t peer_share() const { return peer_share_; }
  std::size_t small_reserve() const { return small_reserve_; }
  // What all holdings, or one peer's, hold now.
  std::size_t held() const;
  std::size_t held_by(Peer peer) const;

  // The bytes of one request or one reply, for one peer. Gives back what it holds when it
  // goes. REQUIRES: the budget outlives it.
  class Holding {
   public:
    Holding(MemoryBudget& budget, Peer peer) : budget_(budget), peer_(peer) {}
    ~Holding() { Release(); }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

    // Grows the holding by bytes; anything but kTaken leaves it as it was.
    Verdict Take(std::size_t bytes);
    // Grows or shrinks the holding to bytes; growing as Take does.
    Verdict Resize(std::size_t bytes);
    // Gives back everything held; the holding may then start again (for the next reply).
    void Release() { Resize(0); }
    std::size_t size() const { return size_; }

   private:
    MemoryBudget& budget_;
    const Peer peer_;
    std::size_t size_ = 0;
  };

 private:
  Verdict Grow(Peer peer, std::size_t from, std::size_t bytes);
  void Shrink(Peer peer, std::size_t from, std::size_t to);

  const std::size_t capacity_;
  const std::size_t peer_share_;
  const std::size_t small_reserve_;
  mutable std::mutex mutex_;
  std::size_t held_ = 0;                           // guarded by mutex_
  std::size_t held_large_ = 0;                     // guarded by mutex_: holdings past kSmallBytes
  std::unordered_map<Peer, std::size_t> by_peer_;  // guarded by mutex_; no zero entries
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_MEMORY_BUDGET_H
