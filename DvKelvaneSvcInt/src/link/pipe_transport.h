// The transport of every exchange outside tests: the pipe client over the platform of the
// build, connecting to the service's pipe.
#ifndef DVKELVANESVCINT_LINK_PIPE_TRANSPORT_H
#define DVKELVANESVCINT_LINK_PIPE_TRANSPORT_H

#include <string>

namespace DRVL_SDS {
namespace link {

// Points the default transport at another pipe ("\\.\pipe\NAME"; on Linux the abstract
// socket NAME), or, for the empty text, back at the service's own (which frees the name
// held). For tests: not to be called while exchanges run. Internal: not exported.
void SetPipeNameForTesting(const std::string& pipe_name);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_PIPE_TRANSPORT_H
