/*
 * Decides from a request's method, path and headers whether the server goes on with it or replies
 * 403. Check runs its tests in a fixed order, and the first that fails gives the Refusal that
 * RefusalMessage puts into words. The guard's token and port do not change after construction, so
 * the server's worker threads share one guard without a lock.
 */
#include "ui/request_guard.h"

#include <utility>

namespace dvkelvane {
namespace ui {

RequestGuard::RequestGuard(std::string token, int port) : token_(std::move(token)), port_(port) {}

bool RequestGuard::HostIsOurs(const std::string& host) const {
  const std::string port = ":" + std::to_string(port_);
  return host == "127.0.0.1" + port || host == "localhost" + port;
}

bool IsApiPath(const std::string& path) { return path.rfind("/api/", 0) == 0 || path == "/api"; }

Refusal RequestGuard::Check(const RequestFacts& request) const {
  if (!HostIsOurs(request.host)) return Refusal::kForeignHost;
  const bool reads = request.method == "GET" || request.method == "HEAD";
  // The host has passed by now, so it can stand for the expected origin. An absent Origin is empty
  // and is refused too.
  if (!reads && request.origin != "http://" + request.host) return Refusal::kCrossOrigin;
  // Page files are read without the token; any other method needs it on every path.
  if (!IsApiPath(request.path) && reads) return Refusal::kNone;
  if (request.tokenHeader.empty()) return Refusal::kNoToken;
  if (!SameSecret(request.tokenHeader, token_)) return Refusal::kWrongToken;
  return Refusal::kNone;
}

const char* RefusalMessage(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      return "";
    case Refusal::kForeignHost:
      return "the Host header does not name this server (127.0.0.1:PORT or localhost:PORT)";
    case Refusal::kNoToken:
      return "the access token is missing: open the address that 'DvKelvane ui' printed";
    case Refusal::kWrongToken:
      return "the access token is wrong: open the address that 'DvKelvane ui' printed";
    case Refusal::kCrossOrigin:
      return "a change must come from this server's own page (the Origin header does not "
             "match)";
  }
  return "refused";
}

bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Collects the differing bits of every position, with no early exit at the first mismatch.
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace ui
}  // namespace dvkelvane
