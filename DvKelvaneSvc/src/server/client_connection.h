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
#include "server/request_budget.h"
#include "server/service_log.h"

namespace dvksvc {

using Clock = std::chrono::steady_clock;

struct ServeLimits {
  std::size_t max_request_bytes = 64u << 20;
  // The bytes of all requests held at once, read or being served (RequestBudget). At least
  // max_request_bytes, so that one request of the largest size is served when alone.
  std::size_t max_held_request_bytes = 96u << 20;
  // The whole request must have come within this time of the connection's start; the
  // reply must have been written within it of the reply's start.
  std::chrono::milliseconds request_time{10000};
  // How long a serving thread waits for a connection's first bytes before it parks it.
  std::chrono::milliseconds first_read_wait{5};
};

// What every connection of one server shares. Everything referred to outlives the server.
struct ServeContext {
  const RequestHandler& handler;
  ServiceLog& log;
  RequestBudget& budget;
  ServeLimits limits;
  // The time as the connections read it: the steady clock, or a test's own.
  std::function<Clock::time_point()> now = Clock::now;
};

class ClientConnection {
 public:
  enum class Phase {
    kReading,  // more bytes are wanted
    kWriting,  // the reply is ready; unsent() is what is left of it
    kDone,     // nothing more to do: the connection is to be closed
  };

  // A connection that started at now. With access not OK the client may not use the
  // service: once its request is complete it gets access's code and reason.
  ClientConnection(const ServeContext& context, Clock::time_point now,
                   Status access = Status::Ok());
  // Gives back what the request held of the budget; logs the verbose request line.
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Reading. Bytes have arrived; a request that they complete is served on this thread,
  // and the phase is then kWriting.
  Phase Received(std::string_view bytes, Clock::time_point now);
  // The client sends nothing more: a request complete by then is served, one cut short
  // gets an error reply, and a connection that sent nothing is done.
  Phase Ended();

  // Writing: count bytes of unsent() have gone.
  Phase Sent(std::size_t count);
  std::string_view unsent() const { return std::string_view(reply_).substr(sent_); }

  // The deadline has passed, or is about to (a reading client then gets "BAD_REQUEST"),
  // and the reply is abandoned.
  Phase Expired();
  // The connection broke (a read or write failed): done, nothing more is sent.
  Phase Broken();

  Phase phase() const { return phase_; }
  // When the current phase must be over: the request's time from the connection's start,
  // the reply's from when the reply was made (read from the context's clock then, so that
  // a request served slowly still has the whole time for its reply).
  Clock::time_point deadline() const { return deadline_; }

 private:
  enum class Refusal { kTooLarge, kTooManyHeld, kInvalid, kCut, kTimeout };
  void Serve();
  void Refuse(Refusal why);
  void StartReply(std::string reply);
  void GiveBackBudget();

  const ServeContext& context_;
  const Status access_;
  const Clock::time_point start_;
  Phase phase_ = Phase::kReading;
  Clock::time_point deadline_;
  sdswire::JsonFrameScanner scanner_;
  std::string request_;
  std::size_t budget_held_ = 0;
  std::size_t request_size_ = 0;  // for the log, once request_ is freed
  std::string reply_;
  std::size_t sent_ = 0;
  std::string summary_;  // verbose: what became of the request
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_CLIENT_CONNECTION_H
