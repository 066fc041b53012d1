/*
 * Runs one connection as a state machine in which each call from the server returns the phase to
 * act on next. Received() takes budget for the bytes, appends them to request_ and feeds the same
 * bytes to scanner_; a complete value goes through Serve(), a failure through Refuse(), and both
 * end in StartReply(). From there Sent() advances sent_ until the reply is gone. The budget
 * holding follows along: it grows with the request, is resized to the reply, and is released at
 * the end.
 */
#include "server/client_connection.h"

#include <algorithm>
#include <new>
#include <utility>

#include "sdswire/reply_text.h"

namespace dvksvc {

// The first deadline is the earlier of the two limits, 3 s with the defaults of 3 s and 10 s. A
// refusal replaces it through StartReply(), so such a connection begins in kWriting and never
// reads a request.
ClientConnection::ClientConnection(const ServeContext& context, Clock::time_point now,
                                   MemoryBudget::Peer peer, Status refusal)
    : context_(context),
      start_(now),
      deadline_(now + std::min(context.limits.first_byte_time, context.limits.request_time)),
      held_(context.budget, peer) {
  if (refusal.ok()) return;
  refused_ = true;
  summary_ = "refused: " + refusal.message;
  // A refusal is a few hundred bytes, outside the budget.
  StartReply(sdswire::ErrorReply(refusal.code, refusal.message));
}

// The budget goes back first because that step also records request_size_, which the log line
// needs when a request was never served or refused.
ClientConnection::~ClientConnection() {
  GiveBackBudget();
  if (!context_.log.verbose()) return;
  try {
    LogSummary();
  } catch (const std::bad_alloc&) {
    // Out of memory even for a line of the log: the line goes, the service stays.
  }
}

void ClientConnection::LogSummary() const {
  if (summary_.empty()) {
    context_.log.ClosedWithoutRequest(context_.now());
    return;
  }
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(context_.now() - start_).count();
  const bool delivered = phase_ == Phase::kDone && sent_ == reply_.size();
  // A refused client's request is what it sent after its answer, read and dropped.
  const std::size_t request_size = refused_ ? discarded_ : request_size_;
  context_.log.Request(summary_ + ", " + std::to_string(request_size) + " -> " +
                       std::to_string(reply_.size()) + " bytes, " + std::to_string(micros) + " us" +
                       (delivered ? "" : ", reply not delivered"));
}

// Called back by the handler while Serve() runs. The room is added to what the request already
// holds, and Serve() later resizes the sum to the real reply.
bool ClientConnection::Reserve(std::size_t most, std::string& why) {
  const MemoryBudget::Verdict verdict = held_.Take(most);
  if (verdict == MemoryBudget::Verdict::kTaken) return true;
  why = "no room for the reply now: " + HeldLimit(verdict);
  return false;
}

// May run more than once: a size already recorded is kept when request_ has since been emptied.
// Swapping with a temporary frees the string's memory, where clear() could keep its capacity.
void ClientConnection::GiveBackBudget() {
  held_.Release();
  if (request_size_ == 0) request_size_ = request_.size();
  std::string().swap(request_);
}

std::string ClientConnection::HeldLimit(MemoryBudget::Verdict verdict) const {
  const MemoryBudget& budget = context_.budget;
  if (verdict == MemoryBudget::Verdict::kOverPeerShare) {
    return "the service holds at most " + std::to_string(budget.peer_share()) +
           " bytes of requests and replies of one user at once; try again";
  }
  return "the service holds at most " + std::to_string(budget.capacity()) +
         " bytes of requests and replies at once (" +
         std::to_string(budget.capacity() - budget.small_reserve()) + " for those over " +
         std::to_string(MemoryBudget::kSmallBytes) + " bytes); try again";
}

ClientConnection::Phase ClientConnection::Received(std::string_view bytes, Clock::time_point now) {
  // Bytes that come during kWriting never end the phase, so the refusal is still written whole;
  // Sent() looks at the count afterwards.
  if (phase_ == Phase::kWriting || phase_ == Phase::kDiscarding) {
    if (refused_) {
      discarded_ += bytes.size();
      if (phase_ == Phase::kDiscarding && discarded_ >= context_.limits.refused_discard_bytes)
        phase_ = Phase::kDone;
    }
    return phase_;
  }
  if (phase_ != Phase::kReading) return phase_;
  if (now >= deadline_) return Expired();
  // The whole-request limit counts from the connection's start, not from this byte, so a client
  // that trickles bytes gains no time by it.
  if (request_.empty()) deadline_ = start_ + context_.limits.request_time;
  // Cannot wrap below zero: request_ never grows past the limit, since each piece is cut to this
  // room. With 10 bytes of room and 25 arriving, 10 are kept and over is set.
  const std::size_t room = context_.limits.max_request_bytes - request_.size();
  const bool over = bytes.size() > room;
  const std::string_view piece = over ? bytes.substr(0, room) : bytes;
  const MemoryBudget::Verdict verdict = held_.Take(piece.size());
  if (verdict != MemoryBudget::Verdict::kTaken) {
    Refuse(verdict == MemoryBudget::Verdict::kOverPeerShare ? Refusal::kOverPeerShare
                                                            : Refusal::kOverTotal);
    return phase_;
  }
  try {
    request_.append(piece);
  } catch (const std::bad_alloc&) {
    // The bytes held go first, so that the little memory for the reply is there.
    GiveBackBudget();
    Refuse(Refusal::kNoMemory);
    return phase_;
  }
  // Checked before the size limit, so a value that ends within the kept piece is served even when
  // more bytes followed it. The resize drops whatever came after the value.
  switch (scanner_.Feed(piece)) {
    case sdswire::JsonFrameScanner::Status::kComplete:
      request_.resize(scanner_.value_end());
      Serve();
      return phase_;
    case sdswire::JsonFrameScanner::Status::kInvalid:
      Refuse(Refusal::kInvalid);
      return phase_;
    case sdswire::JsonFrameScanner::Status::kIncomplete:
      break;
  }
  if (over || request_.size() == context_.limits.max_request_bytes) {
    // A number at the very end may still be complete: nothing more can follow it here.
    if (!over && scanner_.Finish() == sdswire::JsonFrameScanner::Status::kComplete) {
      request_.resize(scanner_.value_end());
      Serve();
    } else {
      Refuse(Refusal::kTooLarge);
    }
  }
  return phase_;
}

ClientConnection::Phase ClientConnection::Ended() {
  if (phase_ == Phase::kDiscarding) phase_ = Phase::kDone;
  // A client that stops sending while its reply is being written still gets the rest of it.
  if (phase_ != Phase::kReading) return phase_;
  if (scanner_.Finish() == sdswire::JsonFrameScanner::Status::kComplete) {
    request_.resize(scanner_.value_end());
    Serve();
  } else if (request_.empty()) {
    // summary_ stays empty here, which LogSummary() reports as a close without a request.
    phase_ = Phase::kDone;  // connected and went: nothing to answer
  } else {
    Refuse(Refusal::kCut);
  }
  return phase_;
}

ClientConnection::Phase ClientConnection::Sent(std::size_t count) {
  if (phase_ != Phase::kWriting) return phase_;
  sent_ += count;
  if (sent_ < reply_.size()) return phase_;
  held_.Release();
  // refused_ is set by the constructor alone, so a reply made by Refuse() ends in kDone without
  // discarding.
  const bool discard = refused_ && discarded_ < context_.limits.refused_discard_bytes;
  phase_ = discard ? Phase::kDiscarding : Phase::kDone;
  return phase_;
}

// A reading client gets an error reply with a fresh deadline from StartReply(); if that passes
// too, the second call ends the connection.
ClientConnection::Phase ClientConnection::Expired() {
  if (phase_ == Phase::kReading) {
    Refuse(Refusal::kTimeout);
  } else {
    phase_ = Phase::kDone;
    held_.Release();
  }
  return phase_;
}

ClientConnection::Phase ClientConnection::Broken() {
  // A summary already set by Serve() or Refuse() is kept, as it says more.
  if (summary_.empty() && !request_.empty()) summary_ = "connection broken before a request";
  phase_ = Phase::kDone;
  return phase_;
}

void ClientConnection::Serve() {
  RequestOutcome outcome;
  std::string reply = context_.handler.Handle(request_, &outcome, this);
  if (context_.log.verbose()) {
    summary_ = (outcome.command.empty() ? std::string("?") : outcome.command) + " " +
               ErrorCodeText(outcome.status.code);
    if (!outcome.status.message.empty()) summary_ += " (" + outcome.status.message + ")";
  } else {
    summary_ = "served";
  }
  // Logged whether or not the log is verbose.
  if (outcome.status.code == ErrorCode::kStoreError)
    context_.log.Error("store: " + outcome.status.message);
  // The reply is kept only within the budget, in place of the request it answers and of
  // the room reserved for it.
  request_size_ = request_.size();
  std::string().swap(request_);
  // One call replaces the request's bytes and the reservation by the reply's size: 1,000 held plus
  // 50,000 reserved becomes 700 for a reply of 700 bytes. It can be refused when the reply is
  // larger than what was held.
  const MemoryBudget::Verdict verdict = held_.Resize(reply.size());
  if (verdict != MemoryBudget::Verdict::kTaken) {
    summary_ += ", reply of " + std::to_string(reply.size()) + " bytes refused";
    const std::string why = "the reply of " + std::to_string(reply.size()) +
                            " bytes does not fit: " + HeldLimit(verdict);
    reply = sdswire::ErrorReply(ErrorCode::kTooLarge, why);
    // The short error reply is sent outside the budget, as those of Refuse() are.
    held_.Release();
  }
  StartReply(std::move(reply));
}

void ClientConnection::Refuse(Refusal why) {
  Status status;
  switch (why) {
    case Refusal::kTooLarge:
      status = Status::Error(
          ErrorCode::kTooLarge,
          "the request exceeds " + std::to_string(context_.limits.max_request_bytes) + " bytes");
      summary_ = "refused: request too large";
      break;
    case Refusal::kOverPeerShare:
    case Refusal::kOverTotal:
      status =
          Status::Error(ErrorCode::kTooLarge, HeldLimit(why == Refusal::kOverPeerShare
                                                            ? MemoryBudget::Verdict::kOverPeerShare
                                                            : MemoryBudget::Verdict::kOverTotal));
      summary_ = "refused: too many bytes held at once";
      break;
    case Refusal::kNoMemory:
      status = OutOfMemory();
      summary_ = "refused: out of memory";
      break;
    case Refusal::kInvalid:
      status = Status::Error(ErrorCode::kBadRequest, "the request is not JSON");
      summary_ = "refused: not JSON";
      break;
    case Refusal::kCut:
      status =
          Status::Error(ErrorCode::kBadRequest, "the request ended before one complete JSON value");
      summary_ = "refused: request cut short";
      break;
    case Refusal::kTimeout:
      status = Status::Error(ErrorCode::kBadRequest,
                             request_.empty() ? "no request began within the time allowed"
                                              : "no complete request within the time allowed");
      summary_ = "refused: request timed out";
      break;
  }
  // Must follow the switch: the timeout message depends on whether request_ is empty, and this
  // empties it.
  GiveBackBudget();
  StartReply(sdswire::ErrorReply(status.code, status.message));
}

void ClientConnection::StartReply(std::string reply) {
  reply_ = std::move(reply);
  sent_ = 0;
  // An empty reply skips kWriting, so that phase is entered only with bytes to send.
  phase_ = reply_.empty() ? Phase::kDone : Phase::kWriting;
  deadline_ = context_.now() + context_.limits.request_time;
}

}  // namespace dvksvc
