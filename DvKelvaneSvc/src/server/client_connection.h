// One client connection through its life, whatever carries it: the request read in pieces
// as they arrive, served once complete, the reply written in pieces as the client takes it.
// It knows no socket or pipe: the platform's server hands it bytes and takes the reply.
//
// The connection model, the same on Linux (server/unix_server) and Windows
// (server/win32_pipe_server):
//
//   serving threads (ServingPool): a few wait at the door (accept() on the socket, or
//     ConnectNamedPipe on an instance of their own), the others wait their turn. The one
//     that takes a connection reads what the client sends at once; a request complete on
//     that first read is served on this thread and its reply written, and nothing else
//     happens. A request or reply that is not whole by then is parked.
//   reader threads (a few, fixed): wait for any parked connection that has bytes to read or
//     room to write (epoll, or an I/O completion port). The one woken reads or writes what
//     it can and re-parks the connection; a request that becomes complete is served on that
//     thread. A parked connection costs a descriptor and this object, never a thread.
//     One thread holds a connection at a time; it passes to the next under a lock that the
//     parking thread holds while it arms the wait and the woken thread takes first, and it
//     is closed only by its holder, once it is out of the keeper and out of the wait.
//   the deadline keeper (one thread, DeadlineKeeper): interrupts a parked connection whose
//     time is up; the reader thread woken by that answers it ("BAD_REQUEST") or drops it.
//     What the keeper's thread reads of a connection is written only under its lock.
//   memory: what a connection holds of its request and reply is counted in MemoryBudget
//     (server/memory_budget.h), with a share per user; a client refused when taken (its
//     user is not allowed, or holds its cap of connections) is answered at once and costs
//     no budget.
//   every thread entry logs what escapes (std::bad_alloc above all) and goes on; the
//     connection at hand when it escaped is dropped.
//   commits: a write waits in GroupCommit, where one of the waiting threads leads and
//     commits for all (store/group_commit.h).
//   checkpoints: the store's Checkpointer thread (store/checkpointer.h).
#ifndef DVKELVANESVC_SERVER_CLIENT_CONNECTION_H
#define DVKELVANESVC_SERVER_CLIENT_CONNECTION_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/request_handler.h"
#include "sdswire/json_frame.h"
#include "server/memory_budget.h"
#include "server/service_log.h"
#include "store/reply_limits.h"

namespace dvksvc {

using Clock = std::chrono::steady_clock;

struct ServeLimits {
  std::size_t max_request_bytes = 64u << 20;
  std::size_t max_reply_bytes = kDefaultMaxReplyBytes;  // the store's (--max-reply-bytes)
  // The bytes of all requests and replies held at once (MemoryBudget). One user may hold
  // half of it, so it is at least twice max_request_bytes: one request of the largest size
  // is served when alone.
  std::size_t max_held_bytes = 128u << 20;
  // The first byte of the request must have come within this time of the connection's
  // start, the whole request within request_time; the reply must have been written within
  // request_time of the reply's start.
  std::chrono::milliseconds first_byte_time{3000};
  std::chrono::milliseconds request_time{10000};
  // The connections one user (uid) may hold at once; the next is refused with TOO_LARGE.
  std::size_t max_peer_connections = 1024;
  // What a refused client may send after its refusal, read and dropped unbudgeted.
  std::size_t refused_discard_bytes = 64u << 10;
  // How long a serving thread waits for a connection's first bytes before it parks it.
  std::chrono::milliseconds first_read_wait{5};
};

// What every connection of one server shares. Everything referred to outlives the server.
struct ServeContext {
  const RequestHandler& handler;
  ServiceLog& log;
  MemoryBudget& budget;
  ServeLimits limits;
  // The time as the connections read it: the steady clock, or a test's own.
  std::function<Clock::time_point()> now = Clock::now;
};

// The budget that the limits ask for: one peer holds at most half, and a sixteenth is kept
// for small holdings; so that half holds the largest request, or a FIND's reservation
// (RequestHandler::FindReplyReservation, twice the largest reply).
inline std::size_t BudgetCapacity(const ServeLimits& limits) {
  std::size_t capacity = limits.max_held_bytes;
  if (capacity < 2 * limits.max_request_bytes) capacity = 2 * limits.max_request_bytes;
  if (capacity < 4 * limits.max_reply_bytes) capacity = 4 * limits.max_reply_bytes;
  return capacity;
}

class ClientConnection : private ReplyRoom {
 public:
  enum class Phase {
    kReading,  // more bytes are wanted
    kWriting,  // the reply is ready; unsent() is what is left of it
    // A refused client has its answer: what it has sent by now is read and dropped, up to
    // refused_discard_bytes. The server does not wait for more: once nothing is there at
    // once, or the bound is reached, the connection is done.
    kDiscarding,
    kDone,  // nothing more to do: the connection is to be closed
  };

  // A connection of peer that started at now. With refusal set (not ok) the client may not
  // use the service (access denied, or too many connections): it is answered with refusal
  // at once, and what it sends is dropped.
  ClientConnection(const ServeContext& context, Clock::time_point now, MemoryBudget::Peer peer = 0,
                   Status refusal = Status());
  // Gives back what the request held of the budget; logs the verbose request line.
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Reading. Bytes have arrived; a request that they complete is served on this thread,
  // and the phase is then kWriting. Discarding: the bytes are dropped.
  Phase Received(std::string_view bytes, Clock::time_point now);
  // The client sends nothing more: a request complete by then is served, one cut short
  // gets an error reply, and a connection that sent nothing is done.
  Phase Ended();

  // Writing: count bytes of unsent() have gone.
  Phase Sent(std::size_t count);
  std::string_view unsent() const { return std::string_view(reply_).substr(sent_); }

  // The deadline has passed, or is about to (a reading client then gets "BAD_REQUEST"),
  // and the reply is abandoned: it no longer costs the budget.
  Phase Expired();
  // The connection broke (a read or write failed): done, nothing more is sent.
  Phase Broken();

  Phase phase() const { return phase_; }
  // When the current phase must be over: first the first byte's deadline, then the whole
  // request's, then the reply's.
  Clock::time_point deadline() const { return deadline_; }

 private:
  enum class Refusal { kTooLarge, kOverPeerShare, kOverTotal, kNoMemory, kInvalid, kCut, kTimeout };
  void Serve();
  void Refuse(Refusal why);
  void StartReply(std::string reply);
  void GiveBackBudget();
  // ReplyRoom: the reply's room, beside the request, while it is served.
  bool Reserve(std::size_t most, std::string& why) override;
  std::string HeldLimit(MemoryBudget::Verdict verdict) const;
  // The line of the verbose log for this connection.
  void LogSummary() const;

  const ServeContext& context_;
  const Clock::time_point start_;
  Phase phase_ = Phase::kReading;
  Clock::time_point deadline_;
  sdswire::JsonFrameScanner scanner_;
  std::string request_;
  MemoryBudget::Holding held_;  // the request's bytes, then the reply's
  bool refused_ = false;        // answered with a refusal at its start
  std::size_t discarded_ = 0;
  std::size_t request_size_ = 0;  // for the log, once request_ is freed
  std::string reply_;
  std::size_t sent_ = 0;
  std::string summary_;  // verbose: what became of the request
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_CLIENT_CONNECTION_H
