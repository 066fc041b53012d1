// The JSON API under /api/ that the page uses, on the manager's operations layer
// (operations/operations.h), which the command line uses too: the page shows the same
// results and the same reasons for a false.
//
// Replies are JSON. Success: 200 with the route's result. Failure: an object
// {"error": {"operation", "message"}}: 400 for a wrong parameter, 422 when the operation
// returned false, then also with "reason" (why, as the service's reply to that operation's
// own exchange tells it: "refused by the service: ALREADY_EXISTS: ...") and "serviceError"
// (that reply's "_ERROR"), 500 when the library raised an error.
//
// Listings come in pages, in ascending byte order of their keys: "limit" (1 to 500, default
// 100) records after the key "after"; the reply's "next" is the "after" of the next page, or
// null at the end.
#ifndef DVKELVANE_UI_API_ROUTES_H
#define DVKELVANE_UI_API_ROUTES_H

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "operations/operations.h"

namespace dvkelvane {
namespace ui {

struct ApiReply {
  int status = 200;
  std::string body;  // JSON text
};

// A request's parameters: the query of a GET, the members of a POST's JSON object; texts.
using Parameters = std::map<std::string, std::string>;

class Api;

struct ApiRoute {
  const char* method;     // "GET" or "POST"
  const char* path;       // "/api/assets/state"
  const char* operation;  // the library operation, "SetAssetState", named in errors
  ApiReply (*run)(operations::Operations& operations, const Parameters& parameters);
};

// Every route, in the order the README lists them.
const std::vector<ApiRoute>& ApiRoutes();

class Api {
 public:
  // logPath: the wire log the manager was asked for (--log), empty for a private one;
  // warnings about it go to warnings.
  Api(const std::string& logPath, std::ostream& warnings);

  // Runs route with the request's query and, for a POST, its body (a JSON object of texts).
  // Safe to call from several threads at once.
  ApiReply Call(const ApiRoute& route, const Parameters& query, const std::string& body);

 private:
  operations::Operations operations_;
};

}  // namespace ui
}  // namespace dvkelvane

#endif  // DVKELVANE_UI_API_ROUTES_H
