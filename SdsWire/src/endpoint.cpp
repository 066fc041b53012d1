/*
 * Takes the endpoint name after kPipePrefix as a view into pipe_name; a bare prefix is refused,
 * name untouched.
 */
#include "sdswire/endpoint.h"

namespace sdswire {

bool EndpointNameOfPipe(std::string_view pipe_name, std::string_view* name) {
  const std::string_view prefix(kPipePrefix);
  if (pipe_name.size() <= prefix.size() || pipe_name.substr(0, prefix.size()) != prefix) {
    return false;
  }
  *name = pipe_name.substr(prefix.size());
  return true;
}

}  // namespace sdswire
