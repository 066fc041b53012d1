// The SDS-V1 protocol as both ends of the wire speak it: the envelope, the commands, the
// members of requests and replies, the error codes, the update operators and the reply
// limit. The client library writes its requests with these and the service reads them with
// the same, so that a change on one side cannot miss the other.
#ifndef SDSWIRE_PROTOCOL_H
#define SDSWIRE_PROTOCOL_H

#include <json/value.h>

#include <cstddef>
#include <string_view>

namespace sdswire {

// The "_PROTOCOL" of every request.
constexpr char kProtocolName[] = "SDS-V1";

// Members of requests.
constexpr char kProtocolMember[] = "_PROTOCOL";
constexpr char kCommandMember[] = "_COMMAND";
constexpr char kCollectionMember[] = "_COLLECTION";
constexpr char kKeyMember[] = "_KEY";
constexpr char kValueMember[] = "_VALUE";
constexpr char kQueryMember[] = "_QUERY";
constexpr char kProjectionMember[] = "_PROJECTION";
constexpr char kUpdateMember[] = "_UPDATE";  // the item list, and each item's operations
constexpr char kJsonPathMember[] = "_JSONPATH";
constexpr char kOperatorMember[] = "_OPERATOR";
constexpr char kNewValueMember[] = "_NEWVALUE";

// Members of replies ("_COLLECTION" and "_KEY" as in requests).
constexpr char kErrorMember[] = "_ERROR";
constexpr char kMessageMember[] = "_MESSAGE";
constexpr char kDataMember[] = "_DATA";
constexpr char kSdsGuidMember[] = "_SDSGUID";

// Commands.
constexpr char kVersionCommand[] = "VERSION";
constexpr char kFindCommand[] = "FIND";
constexpr char kCreateCommand[] = "CREATE";
constexpr char kDeleteCommand[] = "DELETE";
constexpr char kUpdateCommand[] = "UPDATE";

// Query modifiers: members of a FIND's "_QUERY" whose names start with "$" say how much of
// what the other members match comes back. The service's rules for them are in
// DvKelvaneSvc/src/store/query_modifiers.h.
constexpr char kLimitModifier[] = "$limit";      // at most this many items, 1 to kMaxQueryLimit
constexpr char kAfterModifier[] = "$after";      // only keys after this one, in byte order
constexpr char kCountModifier[] = "$count";      // true: the count of items, as one element
constexpr char kCountByModifier[] = "$countBy";  // a member path: the count per value there
constexpr std::size_t kMaxQueryLimit = 10000;
// The "_KEY" of the one element of a "$count" reply.
constexpr char kCountKey[] = "$count";

// What a reply's "_ERROR" says.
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

// The code as "_ERROR" carries it: "SUCCESS", "BAD_REQUEST", ...
const char* ErrorCodeText(ErrorCode code);

// The update operators of an UPDATE request's operations.
enum class UpdateOperator { kSet, kUnset, kPush, kPull };

// Reads one of "$set" "$SET" "$unset" "$UNSET" "$push" "$PUSH" "$pull" "$PULL", compared
// whole. False for any other text.
bool ParseUpdateOperator(std::string_view text, UpdateOperator& op);

// Set, push and pull need a "_NEWVALUE"; unset does without.
constexpr bool TakesNewValue(UpdateOperator op) { return op != UpdateOperator::kUnset; }

// The default bound on a reply's length: a client that reads a reply in one read takes at
// most this many bytes, so the service keeps every reply within it unless told otherwise.
constexpr std::size_t kDefaultMaxReplyBytes = std::size_t{1} << 20;

// The longest reply this project's library takes: one that grows past it fails the exchange.
constexpr std::size_t kLargestReplyBytes = std::size_t{256} << 20;

// A request object holding "_PROTOCOL" "SDS-V1" and "_COMMAND" command. Its compact form
// (ToCompactJson) is the text on the wire.
Json::Value NewRequest(const char* command);

}  // namespace sdswire

#endif  // SDSWIRE_PROTOCOL_H
