// What an operation of the manager gives back: its value, or why it returned false.
#ifndef DVKELVANE_OPERATIONS_OUTCOME_H
#define DVKELVANE_OPERATIONS_OUTCOME_H

#include <string>

#include "last_reply.h"

namespace dvkelvane {
namespace operations {

enum class FalseKind {
  kNothingSent,     // the library refused the arguments itself; nothing reached the service
  kNoAnswer,        // the service could not be reached, or closed without a reply
  kRefused,         // the service answered with an "_ERROR" other than "SUCCESS"
  kLibraryVerdict,  // the service answered "SUCCESS": the false is the library's own verdict
  kUnknown,         // there is no wire log to read the reply from
  kRaised,          // the library raised an error (a reply member that is not text, memory)
};

// Why an operation returned false.
struct Failure {
  FalseKind kind = FalseKind::kUnknown;
  // The service's reply to this operation's own exchange, read from the wire log; its
  // outcome is kNothingSent when none was found.
  LastReply reply;
  // What a false of this operation can mean when the service answered "SUCCESS" or nothing
  // was sent, e.g. "no asset is stored under the key \"5&U1\""; may be empty.
  std::string meaning;
  // Said after a refusal by the service, e.g. "the old document has been removed all the
  // same"; may be empty.
  std::string note;
  // What the user can do about it; set for TOO_LARGE (a query: filter, page, or start the
  // service with a larger --max-reply-bytes; a change: store less), empty otherwise.
  std::string hint;
  // For kRaised: the exception's text, and whether memory ran out.
  std::string raised;
  bool out_of_memory = false;

  // One sentence for people: the service's reason, or the meaning when it gave none, e.g.
  // "refused by the service: ALREADY_EXISTS: the key is taken".
  std::string Reason() const;
};

// value is set when ok; failure when not. call names the library call(s) as messages do,
// e.g. GetAsset(type "5", id "U1").
template <typename Value>
struct Result {
  bool ok = false;
  Value value{};
  Failure failure;
  std::string call;
};

// The value of an operation that changes something and returns nothing more.
struct Done {};

}  // namespace operations
}  // namespace dvkelvane

#endif  // DVKELVANE_OPERATIONS_OUTCOME_H
