#include "server/client_connection.h"

#include <utility>

#include "sdswire/reply_text.h"

namespace dvksvc {

ClientConnection::ClientConnection(const ServeContext& context, Clock::time_point now,
                                   Status access)
    : context_(context),
      access_(std::move(access)),
      start_(now),
      deadline_(now + context.limits.request_time) {}

ClientConnection::~ClientConnection() {
  GiveBackBudget();
  if (!context_.log.verbose()) return;
  if (summary_.empty()) {
    context_.log.Request("connection closed without a request");
    return;
  }
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(context_.now() - start_).count();
  const bool delivered = phase_ == Phase::kDone && sent_ == reply_.size();
  context_.log.Request(summary_ + ", " + std::to_string(request_size_) + " -> " +
                       std::to_string(reply_.size()) + " bytes, " + std::to_string(micros) + " us" +
                       (delivered ? "" : ", reply not delivered"));
}

void ClientConnection::GiveBackBudget() {
  context_.budget.Give(budget_held_);
  budget_held_ = 0;
  request_size_ = request_.size();
  std::string().swap(request_);
}

ClientConnection::Phase ClientConnection::Received(std::string_view bytes, Clock::time_point now) {
  if (phase_ != Phase::kReading) return phase_;
  if (now >= deadline_) return Expired();
  const std::size_t room = context_.limits.max_request_bytes - request_.size();
  const bool over = bytes.size() > room;
  const std::string_view piece = over ? bytes.substr(0, room) : bytes;
  if (!context_.budget.Take(piece.size())) {
    Refuse(Refusal::kTooManyHeld);
    return phase_;
  }
  budget_held_ += piece.size();
  request_.append(piece);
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
  if (phase_ != Phase::kReading) return phase_;
  if (scanner_.Finish() == sdswire::JsonFrameScanner::Status::kComplete) {
    request_.resize(scanner_.value_end());
    Serve();
  } else if (request_.empty()) {
    phase_ = Phase::kDone;  // connected and went: nothing to answer
  } else {
    Refuse(Refusal::kCut);
  }
  return phase_;
}

ClientConnection::Phase ClientConnection::Sent(std::size_t count) {
  if (phase_ != Phase::kWriting) return phase_;
  sent_ += count;
  if (sent_ >= reply_.size()) phase_ = Phase::kDone;
  return phase_;
}

ClientConnection::Phase ClientConnection::Expired() {
  if (phase_ == Phase::kReading) {
    Refuse(Refusal::kTimeout);
  } else {
    phase_ = Phase::kDone;
  }
  return phase_;
}

ClientConnection::Phase ClientConnection::Broken() {
  if (summary_.empty() && !request_.empty()) summary_ = "connection broken before a request";
  phase_ = Phase::kDone;
  return phase_;
}

void ClientConnection::Serve() {
  if (!access_.ok()) {
    summary_ = "refused: " + access_.message;
    GiveBackBudget();
    StartReply(sdswire::ErrorReply(access_.code, access_.message));
    return;
  }
  RequestOutcome outcome;
  std::string reply = context_.handler.Handle(request_, &outcome);
  if (context_.log.verbose()) {
    summary_ = (outcome.command.empty() ? std::string("?") : outcome.command) + " " +
               ErrorCodeText(outcome.status.code);
    if (!outcome.status.message.empty()) summary_ += " (" + outcome.status.message + ")";
  } else {
    summary_ = "served";
  }
  if (outcome.status.code == ErrorCode::kStoreError)
    context_.log.Error("store: " + outcome.status.message);
  GiveBackBudget();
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
    case Refusal::kTooManyHeld:
      status = Status::Error(ErrorCode::kTooLarge,
                             "the service holds " +
                                 std::to_string(context_.limits.max_held_request_bytes) +
                                 " bytes of requests at once, the most it takes; try again");
      summary_ = "refused: too many request bytes held at once";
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
      status = Status::Error(ErrorCode::kBadRequest, "no complete request within the time allowed");
      summary_ = "refused: request timed out";
      break;
  }
  GiveBackBudget();
  StartReply(sdswire::ErrorReply(status.code, status.message));
}

void ClientConnection::StartReply(std::string reply) {
  reply_ = std::move(reply);
  sent_ = 0;
  phase_ = reply_.empty() ? Phase::kDone : Phase::kWriting;
  deadline_ = context_.now() + context_.limits.request_time;
}

}  // namespace dvksvc
