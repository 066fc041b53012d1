/*
 * Turns a Failure into one sentence for people, choosing by kind between the library's error, the
 * stored meaning and FailureReason's text for the reply.
 */
#include "operations/outcome.h"

namespace dvkelvane {
namespace operations {

std::string Failure::Reason() const {
  switch (kind) {
    case FalseKind::kRaised:
      return out_of_memory ? "the library ran out of memory"
                           : "the library raised an error: " + raised;
    case FalseKind::kUnknown:
      // The meaning is only a second possibility here, since without a log nothing tells which
      // applies.
      return "the service DvKelvaneSvc is not running or cannot be reached" +
             (meaning.empty() ? "" : "; or " + meaning);
    case FalseKind::kLibraryVerdict:
      return meaning;
    case FalseKind::kNothingSent:
      return meaning.empty() ? FailureReason(reply) : FailureReason(reply) + ": " + meaning;
    case FalseKind::kNoAnswer:
    case FalseKind::kRefused:
      break;
  }
  return FailureReason(reply);
}

}  // namespace operations
}  // namespace dvkelvane
