// Serving one connection: read until the bytes hold one complete JSON value, answer it,
// write the reply. One request per connection.
#ifndef DVKELVANESVC_SERVER_SERVE_CLIENT_H
#define DVKELVANESVC_SERVER_SERVE_CLIENT_H

#include <chrono>
#include <cstddef>

#include "protocol/request_handler.h"
#include "server/client_stream.h"
#include "server/service_log.h"

namespace dvksvc {

struct ServeLimits {
  std::size_t max_request_bytes = 64u << 20;
  // The whole request must have come within this time of the connection's start; the
  // reply must have been written within it too.
  std::chrono::milliseconds request_time{10000};
};

// Serves the request on stream: the handler's reply when the bytes form one JSON value;
// "TOO_LARGE" past max_request_bytes; "BAD_REQUEST" when the bytes can never form one, when
// the client ends before one is complete, or when none is complete in time. Logs per
// request (verbose) and per failure.
void ServeClient(ClientStream& stream, const RequestHandler& handler, ServiceLog& log,
                 const ServeLimits& limits = ServeLimits());

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVER_SERVE_CLIENT_H
