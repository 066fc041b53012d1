// The manager's exit codes, the same for every subcommand.
#ifndef DVKELVANE_EXIT_CODES_H
#define DVKELVANE_EXIT_CODES_H

namespace dvkelvane {

enum ExitCode : int {
  kExitSuccess = 0,
  // The library's operation returned false (or found nothing where something was asked).
  kExitOperationFalse = 1,
  // The command line was wrong: unknown subcommand, missing argument, unreadable document.
  kExitUsage = 2,
  // The library raised an exception (a stored member of an unexpected JSON type, no memory).
  kExitLibraryRaised = 3,
  // The operation returned false because the service did not answer: it is not running,
  // cannot be reached, or closed the connection without a reply.
  kExitNoAnswer = 4,
};

}  // namespace dvkelvane

#endif  // DVKELVANE_EXIT_CODES_H
