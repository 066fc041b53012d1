// Where the storage service listens for SDS-V1 requests.
//
// On Windows the endpoint is the named pipe kPipeName. On Linux it is the abstract Unix
// stream socket named kEndpointName: a sun_path of one zero byte followed by the name's
// bytes, with no terminating zero, and an address length that ends with the name's last
// byte. Every pipe name "\\.\pipe\NAME" maps to the abstract socket NAME in the same way.
#ifndef SDSWIRE_ENDPOINT_H
#define SDSWIRE_ENDPOINT_H

#include <string_view>

namespace sdswire {

// The endpoint's name, without the pipe prefix.
constexpr char kEndpointName[] = "KelvaneServiceRequestManager";

// The prefix of every pipe name.
constexpr char kPipePrefix[] = "\\\\.\\pipe\\";

// The full name of the service's pipe.
constexpr char kPipeName[] = "\\\\.\\pipe\\KelvaneServiceRequestManager";

// The NAME of a pipe name "\\.\pipe\NAME" into *name (a view into pipe_name). False when
// pipe_name lacks the prefix or names nothing after it.
bool EndpointNameOfPipe(std::string_view pipe_name, std::string_view* name);

}  // namespace sdswire

#endif  // SDSWIRE_ENDPOINT_H
