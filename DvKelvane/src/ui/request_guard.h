// Who may talk to the manager's web server. The server listens on 127.0.0.1 only, but any
// local program, and any web page that the person's browser shows, can send it requests;
// these checks admit only the page that was opened with the access token:
// - the Host header must name this server (127.0.0.1:PORT or localhost:PORT), which refuses
//   pages of other sites whose names were made to resolve to 127.0.0.1 (DNS rebinding);
// - every call of the API (/api/...) must carry the token in the X-DvKelvane-Token header.
//   The token is never a cookie, which a browser would also send to every other port of
//   127.0.0.1, and never a part of an address that reaches the server. The page's own files
//   hold nothing of the store and are served to any request from our Host;
// - a POST, the only method that changes the store, must carry an Origin header naming the
//   same origin as its Host header, so that no other page can submit a change.
#ifndef DVKELVANE_UI_REQUEST_GUARD_H
#define DVKELVANE_UI_REQUEST_GUARD_H

#include <string>

namespace dvkelvane {
namespace ui {

// The parts of a request that the checks read; empty when absent.
struct RequestFacts {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query
  std::string host;    // the Host header
  std::string origin;  // the Origin header
  std::string tokenHeader;
};

enum class Refusal {
  kNone,
  kForeignHost,
  kNoToken,
  kWrongToken,
  kCrossOrigin,
};

class RequestGuard {
 public:
  RequestGuard(std::string token, int port);

  Refusal Check(const RequestFacts& request) const;

 private:
  bool HostIsOurs(const std::string& host) const;

  std::string token_;
  int port_;
};

// True for the paths of the JSON API, which need the token.
bool IsApiPath(const std::string& path);

// Why a request was refused, for the reply; never holds the token.
const char* RefusalMessage(Refusal refusal);

// Compares in time that depends only on the lengths, so that the token cannot be guessed
// one character at a time from reply times.
bool SameSecret(const std::string& a, const std::string& b);

}  // namespace ui
}  // namespace dvkelvane

#endif  // DVKELVANE_UI_REQUEST_GUARD_H
