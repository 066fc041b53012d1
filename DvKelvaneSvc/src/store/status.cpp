/*
 * Maps each error code to its fixed protocol text; the pointers returned are to string literals,
 * so callers never free them.
 */
#include "store/status.h"

namespace dvksvc {

const char* ErrorCodeText(ErrorCode code) {
  switch (code) {
    case ErrorCode::kSuccess:
      return "SUCCESS";
    case ErrorCode::kBadRequest:
      return "BAD_REQUEST";
    case ErrorCode::kUnsupportedProtocol:
      return "UNSUPPORTED_PROTOCOL";
    case ErrorCode::kUnknownCommand:
      return "UNKNOWN_COMMAND";
    case ErrorCode::kNotFound:
      return "NOT_FOUND";
    case ErrorCode::kAlreadyExists:
      return "ALREADY_EXISTS";
    case ErrorCode::kBadValue:
      return "BAD_VALUE";
    case ErrorCode::kBadUpdate:
      return "BAD_UPDATE";
    case ErrorCode::kTooLarge:
      return "TOO_LARGE";
    case ErrorCode::kStoreError:
      return "STORE_ERROR";
    case ErrorCode::kAccessDenied:
      return "ACCESS_DENIED";
  }
  // Reached only by a value outside the cases above; without a default label, compilers can warn
  // of an enumerator left out.
  return "STORE_ERROR";
}

}  // namespace dvksvc
