#include "ui/request_guard.h"

#include <utility>

namespace dvkelvane {
namespace ui {

RequestGuard::RequestGuard(std::string token, int port) : token_(std::move(token)), port_(port) {}

bool RequestGuard::HostIsOurs(const std::string& host) const {
  const std::string port = ":" + std::to_string(port_);
  return host == "127.0.0.1" + port || host == "localhost" + port;
}

std::string RequestGuard::CookieName() const { return "dvkelvane_token_" + std::to_string(port_); }

std::string RequestGuard::SetCookieValue() const {
  return CookieName() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

std::string RequestGuard::CookieToken(const std::string& cookieHeader) const {
  // Cookie: a=1; dvkelvane_token_PORT=...; b=2
  const std::string name = CookieName() + "=";
  std::size_t start = 0;
  while (start < cookieHeader.size()) {
    while (start < cookieHeader.size() &&
           (cookieHeader[start] == ' ' || cookieHeader[start] == ';'))
      ++start;
    std::size_t end = cookieHeader.find(';', start);
    if (end == std::string::npos) end = cookieHeader.size();
    if (cookieHeader.compare(start, name.size(), name) == 0) {
      return cookieHeader.substr(start + name.size(), end - start - name.size());
    }
    start = end;
  }
  return "";
}

bool RequestGuard::CameWithQueryTokenOnly(const RequestFacts& request) const {
  return request.tokenHeader.empty() && CookieToken(request.cookieHeader).empty() &&
         !request.queryToken.empty() && request.method == "GET" && request.path == "/";
}

Refusal RequestGuard::Check(const RequestFacts& request) const {
  if (!HostIsOurs(request.host)) return Refusal::kForeignHost;
  std::string presented = request.tokenHeader;
  if (presented.empty()) presented = CookieToken(request.cookieHeader);
  if (presented.empty() && request.method == "GET" && request.path == "/") {
    presented = request.queryToken;
  }
  if (presented.empty()) return Refusal::kNoToken;
  if (!SameSecret(presented, token_)) return Refusal::kWrongToken;
  if (request.method != "GET" && request.method != "HEAD" &&
      request.origin != "http://" + request.host) {
    return Refusal::kCrossOrigin;
  }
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
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace ui
}  // namespace dvkelvane
