/*
 * Takes one request from a stream to its reply: ReadRequest collects bytes until the scanner finds
 * a whole JSON value or a reason to give up, and ServeClient turns that result into the handler's
 * reply or an error reply. Every outcome but kGone is answered, then logged when verbose.
 */
#include "server/serve_client.h"

#include <string>
#include <string_view>

#include "protocol/reply_text.h"
#include "sdswire/json_frame.h"

namespace dvksvc {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

enum class Received { kRequest, kTooLarge, kInvalid, kCut, kTimeout, kGone };

// Reads until the bytes hold one complete JSON value; request then holds exactly it.
Received ReadRequest(ClientStream& stream, const ServeLimits& limits, std::string& request) {
  sdswire::JsonFrameScanner scanner;
  // One deadline for all reads: a client that sends a byte at a time gains no extra time.
  const Clock::time_point deadline = stream.Now() + limits.request_time;
  char chunk[kReadChunk];
  for (;;) {
    std::size_t got = 0;
    switch (stream.Read(chunk, sizeof chunk, got, deadline)) {
      case ClientStream::ReadResult::kData:
        break;
      case ClientStream::ReadResult::kEnd:
        // The end of input can itself complete a value, such as a bare number, which until then
        // might have had more digits.
        if (scanner.Finish() != sdswire::JsonFrameScanner::Status::kComplete) {
          return request.empty() ? Received::kGone : Received::kCut;
        }
        request.resize(scanner.value_end());
        return Received::kRequest;
      case ClientStream::ReadResult::kTimeout:
        return Received::kTimeout;
      case ClientStream::ReadResult::kError:
        return Received::kGone;
    }
    // Cannot wrap: the loop goes on only while request is shorter than the limit. With a limit of
    // 100000 and 65536 held, room is 34464; of a 40000 byte chunk only that much is kept and
    // scanned, and over is set.
    const std::size_t room = limits.max_request_bytes - request.size();
    const bool over = got > room;
    const std::string_view piece(chunk, over ? room : got);
    request.append(piece);
    switch (scanner.Feed(piece)) {
      case sdswire::JsonFrameScanner::Status::kComplete:
        // Drops whatever followed the value in the same chunk, so that the handler sees the value
        // alone.
        request.resize(scanner.value_end());
        return Received::kRequest;
      case sdswire::JsonFrameScanner::Status::kInvalid:
        return Received::kInvalid;
      case sdswire::JsonFrameScanner::Status::kIncomplete:
        break;
    }
    // Checked after the scan, so a value that ends within the limit is accepted even when more
    // bytes came behind it.
    if (over || request.size() == limits.max_request_bytes) {
      // A number at the very end may still be complete: nothing more can follow it here.
      if (!over && scanner.Finish() == sdswire::JsonFrameScanner::Status::kComplete) {
        request.resize(scanner.value_end());
        return Received::kRequest;
      }
      return Received::kTooLarge;
    }
  }
}

}  // namespace

void ServeClient(ClientStream& stream, const RequestHandler& handler, ServiceLog& log,
                 const ServeLimits& limits) {
  const Clock::time_point start = stream.Now();
  std::string request;
  std::string reply;
  std::string summary;
  switch (ReadRequest(stream, limits, request)) {
    case Received::kRequest: {
      RequestOutcome outcome;
      reply = handler.Handle(request, &outcome);
      if (log.verbose()) {
        summary = (outcome.command.empty() ? std::string("?") : outcome.command) + " " +
                  ErrorCodeText(outcome.status.code);
        if (!outcome.status.message.empty()) summary += " (" + outcome.status.message + ")";
      }
      // Store errors are logged even when the log is not verbose.
      if (outcome.status.code == ErrorCode::kStoreError)
        log.Error("store: " + outcome.status.message);
      break;
    }
    case Received::kTooLarge:
      reply = ErrorReply(Status::Error(
          ErrorCode::kTooLarge,
          "the request exceeds " + std::to_string(limits.max_request_bytes) + " bytes"));
      summary = "refused: request too large";
      break;
    case Received::kInvalid:
      reply = ErrorReply(Status::Error(ErrorCode::kBadRequest, "the request is not JSON"));
      summary = "refused: not JSON";
      break;
    case Received::kCut:
      reply = ErrorReply(Status::Error(ErrorCode::kBadRequest,
                                       "the request ended before one complete JSON value"));
      summary = "refused: request cut short";
      break;
    case Received::kTimeout:
      reply = ErrorReply(
          Status::Error(ErrorCode::kBadRequest, "no complete request within the time allowed"));
      summary = "refused: request timed out";
      break;
    case Received::kGone:
      log.Request("connection closed without a request");
      return;
  }
  // The reply gets a fresh period, so that a client whose request timed out can still be sent its
  // error. Writing and FinishReply share this one deadline.
  const Clock::time_point reply_deadline = stream.Now() + limits.request_time;
  const bool written = stream.WriteAll(reply, reply_deadline);
  if (written) stream.FinishReply(reply_deadline);
  if (log.verbose()) {
    // Measured from before the first read, so it includes the time spent waiting for the client
    // and in FinishReply.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(stream.Now() - start).count();
    log.Request(summary + ", " + std::to_string(request.size()) + " -> " +
                std::to_string(reply.size()) + " bytes, " + std::to_string(micros) + " us" +
                (written ? "" : ", reply not delivered"));
  }
}

}  // namespace dvksvc
