// The outcome of a request: "SUCCESS" or one of the protocol's error codes, with a reason.
// The service's other failures below main are given the same way: a peer refused is
// ACCESS_DENIED, an option naming what does not exist BAD_VALUE, and a server that cannot
// start STORE_ERROR, each with its reason.
#ifndef DVKELVANESVC_STORE_STATUS_H
#define DVKELVANESVC_STORE_STATUS_H

#include <string>
#include <utility>

#include "sdswire/protocol.h"

namespace dvksvc {

// The protocol's error codes, and their texts as the reply's "_ERROR" carries them.
using sdswire::ErrorCode;
using sdswire::ErrorCodeText;

struct Status {
  ErrorCode code = ErrorCode::kSuccess;
  std::string message;  // why it failed; empty on success

  bool ok() const { return code == ErrorCode::kSuccess; }
  static Status Ok() { return Status(); }
  static Status Error(ErrorCode code, std::string message) {
    return Status{code, std::move(message)};
  }
};

// A request that could not get the memory that its handling needed (std::bad_alloc): what it
// had changed is undone, and it is refused as more than the service can take at the moment.
inline Status OutOfMemory() {
  return Status::Error(ErrorCode::kTooLarge,
                       "the service ran out of memory handling the request; nothing was changed");
}

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_STATUS_H
