// The SDS-V1 protocol: one request text in, one compact reply text out. Knows no sockets.
#ifndef DVKELVANESVC_PROTOCOL_REQUEST_HANDLER_H
#define DVKELVANESVC_PROTOCOL_REQUEST_HANDLER_H

#include <string>

#include "store/item_store.h"
#include "store/status.h"

namespace dvksvc {

// What a request was and how it ended, for the diagnostic log.
struct RequestOutcome {
  std::string command;  // the "_COMMAND" text, empty when there was none
  Status status;
};

class RequestHandler {
 public:
  // store must outlive the handler. version is the "_DATA" of VERSION replies.
  RequestHandler(ItemStore& store, std::string version);

  // Answers request, the bytes of one JSON value. A store failure becomes a "STORE_ERROR"
  // reply; memory that cannot be had, in parsing, the store or the reply, a "TOO_LARGE"
  // reply (OutOfMemory()) with every change undone. Throws std::bad_alloc only when even
  // that reply cannot be made. Safe to call from many threads at once.
  std::string Handle(const std::string& request, RequestOutcome* outcome = nullptr) const;

 private:
  class Exchange;
  ItemStore& store_;
  std::string version_reply_;  // the same for every VERSION request
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_PROTOCOL_REQUEST_HANDLER_H
