/*
 * Ties the protocol's codes to their wire texts: error codes are turned into text, update
 * operators are read from it, and new requests start with the protocol and command members already
 * set.
 */
#include "sdswire/protocol.h"

namespace sdswire {
namespace {

struct OperatorName {
  const char* text;
  UpdateOperator op;
};

// Matching is exact, so each operator is listed in both spellings that are accepted; a mixed one
// such as $Set is refused.
constexpr OperatorName kOperators[] = {
    {"$set", UpdateOperator::kSet},     {"$SET", UpdateOperator::kSet},
    {"$unset", UpdateOperator::kUnset}, {"$UNSET", UpdateOperator::kUnset},
    {"$push", UpdateOperator::kPush},   {"$PUSH", UpdateOperator::kPush},
    {"$pull", UpdateOperator::kPull},   {"$PULL", UpdateOperator::kPull},
};

}  // namespace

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
  // Reached only by a value outside the cases above, such as one cast from an integer.
  return "STORE_ERROR";
}

bool ParseUpdateOperator(std::string_view text, UpdateOperator& op) {
  for (const OperatorName& entry : kOperators) {
    if (text == entry.text) {
      op = entry.op;
      return true;
    }
  }
  // op keeps its earlier value when the text is unknown.
  return false;
}

Json::Value NewRequest(const char* command) {
  Json::Value request(Json::objectValue);
  request[kProtocolMember] = kProtocolName;
  request[kCommandMember] = command;
  return request;
}

}  // namespace sdswire
