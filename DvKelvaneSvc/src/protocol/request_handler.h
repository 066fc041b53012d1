// The SDS-V1 protocol: one request text in, one compact reply text out. Knows no sockets.
#ifndef DVKELVANESVC_PROTOCOL_REQUEST_HANDLER_H
#define DVKELVANESVC_PROTOCOL_REQUEST_HANDLER_H

#include <cstddef>
#include <string>

#include "store/item_store.h"
#include "store/status.h"

namespace dvksvc {

// What a request was and how it ended, for the diagnostic log.
struct RequestOutcome {
  std::string command;  // the "_COMMAND" text, empty when there was none
  Status status;
};

// Where a reply's memory comes from: asked, before a reply that may be large is made, for
// room for it, so that replies are produced only within the service's memory budget.
class ReplyRoom {
 public:
  // Room for most bytes more, until the reply is handed back; false with why set (naming
  // the limit) when there is none now.
  virtual bool Reserve(std::size_t most, std::string& why) = 0;

 protected:
  ~ReplyRoom() = default;
};

class RequestHandler {
 public:
  // What a FIND reserves of the ReplyRoom: its reply, and the stored values it is made of.
  std::size_t FindReplyReservation() const { return 2 * store_.max_reply_bytes(); }

  // store must outlive the handler. version is the "_DATA" of VERSION replies.
  RequestHandler(ItemStore& store, std::string version);

  // Answers request, the bytes of one JSON value. A store failure becomes a "STORE_ERROR"
  // reply; memory that cannot be had, in parsing, the store or the reply, a "TOO_LARGE"
  // reply (OutOfMemory()) with every change undone. Throws std::bad_alloc only when even
  // that reply cannot be made. Safe to call from many threads at once. With room set, a
  // FIND first reserves FindReplyReservation() of it, and is refused with "TOO_LARGE" when
  // it cannot.
  std::string Handle(const std::string& request, RequestOutcome* outcome = nullptr,
                     ReplyRoom* room = nullptr) const;

 private:
  class Exchange;
  // Handle's answer to a request read by the JSON library: the reply on success, with
  // result set either way.
  std::string AnswerParsed(const std::string& request, RequestOutcome& result,
                           ReplyRoom* room) const;

  ItemStore& store_;
  std::string version_reply_;  // the same for every VERSION request
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_PROTOCOL_REQUEST_HANDLER_H
