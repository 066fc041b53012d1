#include "ui/ui_server.h"

#include <httplib.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "exit_codes.h"
#include "ui/api_routes.h"
#include "ui/page_files.h"
#include "ui/request_guard.h"
#include "ui/ui_platform.h"

namespace dvkelvane {
namespace ui {
namespace {

constexpr std::size_t kTokenBytes = 32;
// Bodies of the API's POSTs are a few texts; larger ones are refused unread.
constexpr std::size_t kMaxBodyBytes = 1 << 20;
const char kHost[] = "127.0.0.1";

// Sent with every reply: the page runs only its own scripts and styles, shows in no frame,
// and sends no Referer (its first address holds the token); nothing is cached.
const httplib::Headers kSafetyHeaders = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
     "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};

void ReplyJson(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json; charset=utf-8");
}

std::string RefusalBody(Refusal refusal) {
  // The message is a fixed text: no part of the request, and so never the token, is echoed.
  return std::string("{\"error\":{\"operation\":\"\",\"message\":\"refused: ") +
         RefusalMessage(refusal) + "\",\"exitCode\":0}}";
}

RequestFacts FactsOf(const httplib::Request& req) {
  RequestFacts facts;
  facts.method = req.method;
  facts.path = req.path;
  facts.host = req.get_header_value("Host");
  facts.origin = req.get_header_value("Origin");
  facts.tokenHeader = req.get_header_value("X-DvKelvane-Token");
  facts.cookieHeader = req.get_header_value("Cookie");
  facts.queryToken = req.get_param_value("token");
  return facts;
}

void ServePage(const RequestGuard& guard, const httplib::Request& req, httplib::Response& res) {
  if (guard.CameWithQueryTokenOnly(FactsOf(req))) {
    // The token moves into a cookie, and the address bar loses it.
    res.set_header("Set-Cookie", guard.SetCookieValue());
    res.set_redirect("/", 303);
    return;
  }
  const std::string path = req.path == "/" ? "/index.html" : req.path;
  const PageFile* file = FindPageFile(path);
  if (file == nullptr) {
    ReplyJson(res, 404,
              "{\"error\":{\"operation\":\"\",\"message\":\"no such page\",\"exitCode\":0}}");
    return;
  }
  res.set_content(reinterpret_cast<const char*>(file->data), file->size, ContentTypeOf(path));
}

}  // namespace

int RunUiServer(const UiOptions& options, std::ostream& out, std::ostream& err) {
  const std::string token = RandomHex(kTokenBytes);
  if (token.empty()) {
    err << "DvKelvane: no random access token could be made for the web page.\n";
    return kExitOperationFalse;
  }
  // Before the server starts its threads: they leave the stop signals to the watch.
  httplib::Server server;
  InterruptWatch interrupts([&server] {
    // A stop asked for between the bind and the start of listening would be lost.
    for (int i = 0; i < 200 && !server.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.stop();
  });

  server.set_socket_options(
      [](socket_t socket) { ClaimPortAlone(static_cast<std::uintptr_t>(socket)); });
  const int port = options.port == 0
                       ? server.bind_to_any_port(kHost)
                       : (server.bind_to_port(kHost, options.port) ? options.port : -1);
  if (port <= 0) {
    err << "DvKelvane: cannot listen on " << kHost << ":" << options.port
        << (options.port == 0 ? "" : " (is the port in use?)") << ".\n";
    return kExitOperationFalse;
  }

  const RequestGuard guard(token, port);
  Api api(options.logPath);
  server.set_default_headers(kSafetyHeaders);
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_pre_routing_handler([&guard](const httplib::Request& req, httplib::Response& res) {
    const Refusal refusal = guard.Check(FactsOf(req));
    if (refusal == Refusal::kNone) return httplib::Server::HandlerResponse::Unhandled;
    ReplyJson(res, 403, RefusalBody(refusal));
    return httplib::Server::HandlerResponse::Handled;
  });
  for (const ApiRoute& route : ApiRoutes()) {
    auto handler = [&api, &route](const httplib::Request& req, httplib::Response& res) {
      std::map<std::string, std::string> query;
      for (const auto& param : req.params) query[param.first] = param.second;
      const ApiReply reply = api.Call(route, query, req.body);
      ReplyJson(res, reply.status, reply.body);
    };
    if (std::string(route.method) == "POST") {
      server.Post(route.path, handler);
    } else {
      server.Get(route.path, handler);
    }
  }
  server.Get(R"(/(|[A-Za-z0-9_.-]+))",
             [&guard](const httplib::Request& req, httplib::Response& res) {
               ServePage(guard, req, res);
             });

  const std::string address = "http://" + std::string(kHost) + ":" + std::to_string(port);
  out << address << "/?token=" << token << std::endl;
  err << "DvKelvane: the manager's page is served at " << address
      << "/ (open the address above); stop with Ctrl+C.\n";
  if (options.open && !OpenInBrowser(address + "/?token=" + token)) {
    err << "DvKelvane: no browser could be started; open the address above.\n";
  }
  err.flush();
  if (!server.listen_after_bind()) {
    err << "DvKelvane: the web server stopped with an error.\n";
    return kExitOperationFalse;
  }
  return kExitSuccess;
}

}  // namespace ui
}  // namespace dvkelvane
