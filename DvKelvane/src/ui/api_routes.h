// The JSON API under /api/ that the page uses: one route per library operation. Each route
// runs the manager's own subcommand for its operation (with --json), so that the page
// shows the same results, refusals and messages as the command line.
//
// Replies are JSON. Success: 200 with what the subcommand prints with --json. Failure: an
// object {"error": {"operation", "message", "exitCode"}} where message is what the command
// line says on standard error, with the status 422 when the operation returned false, 400
// for a wrong argument, 500 when the library raised an error. A false also carries
// "reason", why it failed as the service's last reply in the wire log tells it ("refused by
// the service: ALREADY_EXISTS: ..."), and "serviceError", that reply's "_ERROR".
#ifndef DVKELVANE_UI_API_ROUTES_H
#define DVKELVANE_UI_API_ROUTES_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace dvkelvane {
namespace ui {

struct ApiReply {
  int status = 200;
  std::string body;  // JSON text
};

struct ApiRoute {
  const char* method;     // "GET" or "POST"
  const char* path;       // "/api/assets/state"
  const char* operation;  // the library operation, "SetAssetState"
  // Turns the request's parameters (the query of a GET, the members of a POST's JSON object,
  // all texts) into the subcommand's arguments; false with why when they cannot be.
  bool (*arguments)(const std::map<std::string, std::string>& parameters,
                    std::vector<std::string>& arguments, std::string& why);
};

// Every route, in the order the page's README lists them.
const std::vector<ApiRoute>& ApiRoutes();

class Api {
 public:
  // logPath: the wire log the manager was asked for (--log); with none, the API keeps a
  // private one in a folder of its own in the temporary folder, holding the last exchange.
  explicit Api(std::string logPath);
  ~Api();
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

  // Runs route with the request's parameters: for a POST, body is its JSON object.
  ApiReply Call(const ApiRoute& route, const std::map<std::string, std::string>& query,
                const std::string& body);

 private:
  bool privateLog_;  // declared first: logPath_ is made from what it says
  std::string logPath_;
  // The library's wire-log path is process-wide: one operation at a time.
  std::mutex mutex_;
};

}  // namespace ui
}  // namespace dvkelvane

#endif  // DVKELVANE_UI_API_ROUTES_H
