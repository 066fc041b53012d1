// The outcome of a request: "SUCCESS" or one of the protocol's error codes, with a reason.
#ifndef DVKELVANESVC_STORE_STATUS_H
#define DVKELVANESVC_STORE_STATUS_H

#include <string>
#include <utility>

namespace dvksvc {

enum class ErrorCode {
  kSuccess,
  kBadRequest,
  kUnsupportedProtocol,
  kUnknownCommand,
  kNotFound,
  kAlreadyExists,
  kBadValue,
  kBadUpdate,
  kTooLarge,
  kStoreError,
  kAccessDenied,  // the connecting user may not use the service
};

// The code as the reply's "_ERROR" carries it: "SUCCESS", "BAD_REQUEST", ...
const char* ErrorCodeText(ErrorCode code);

struct Status {
  ErrorCode code = ErrorCode::kSuccess;
  std::string message;  // why it failed; empty on success

  bool ok() const { return code == ErrorCode::kSuccess; }
  static Status Ok() { return Status(); }
  static Status Error(ErrorCode code, std::string message) {
    return Status{code, std::move(message)};
  }
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_STATUS_H
