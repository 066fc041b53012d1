#include "ui/ui_server.h"

#include <httplib.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

#include "exit_codes.h"
#include "ui/api_routes.h"
#include "ui/launcher_file.h"
#include "ui/page_files.h"
#include "ui/request_guard.h"
#include "ui/ui_platform.h"

namespace dvkelvane {
namespace ui {
namespace {

constexpr std::size_t kTokenBytes = 32;
// Bodies of the API's POSTs are a few texts; larger ones are refused (413), whether their
// length is given or they come in chunks.
constexpr std::size_t kMaxBodyBytes = 1 << 20;
// Connections that send nothing, or send slowly, hold a worker each until these deadlines
// pass: the first byte of the request within one second, every later read within two.
// Enough workers wait that a hundred idle connections leave the page's calls unhindered.
constexpr time_t kFirstByteSeconds = 1;
constexpr time_t kReadSeconds = 2;
constexpr time_t kWriteSeconds = 5;
constexpr std::size_t kWorkers = 256;
const char kHost[] = "127.0.0.1";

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

// An error of the server itself, in the form of the API's errors. message is a fixed text:
// no part of the request, and so never the token, is echoed.
void ReplyError(httplib::Response& res, int status, const std::string& message) {
  ReplyJson(res, status, "{\"error\":{\"operation\":\"\",\"message\":\"" + message + "\"}}");
}

RequestFacts FactsOf(const httplib::Request& req) {
  RequestFacts facts;
  facts.method = req.method;
  facts.path = req.path;
  facts.host = req.get_header_value("Host");
  facts.origin = req.get_header_value("Origin");
  facts.tokenHeader = req.get_header_value("X-DvKelvane-Token");
  return facts;
}

void ServePage(const httplib::Request& req, httplib::Response& res) {
  const std::string path = req.path == "/" ? "/index.html" : req.path;
  const PageFile* file = FindPageFile(path);
  if (file == nullptr) {
    ReplyError(res, 404, "no such page");
    return;
  }
  res.set_content(reinterpret_cast<const char*>(file->data), file->size, ContentTypeOf(path));
}

// A POST's body, read as it comes and held to kMaxBodyBytes; false when it was longer or
// could not be read (res then holds the refusal).
bool ReadBody(const httplib::ContentReader& reader, std::string& body, httplib::Response& res) {
  bool tooLarge = false;
  const bool read = reader([&](const char* data, std::size_t length) {
    if (length > kMaxBodyBytes - body.size()) {
      tooLarge = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (read && !tooLarge) return true;
  if (tooLarge || res.status == 413) {
    ReplyError(res, 413, "the request body is larger than 1 MiB");
  } else {
    ReplyError(res, 400, "the request body could not be read");
  }
  return false;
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

  std::uintptr_t listening = 0;
  server.set_socket_options([&listening](socket_t socket) {
    listening = static_cast<std::uintptr_t>(socket);
    ClaimPortAlone(listening);
  });
  const int port = options.port == 0
                       ? server.bind_to_any_port(kHost)
                       : (server.bind_to_port(kHost, options.port) ? options.port : -1);
  if (port <= 0) {
    err << "DvKelvane: cannot listen on " << kHost << ":" << options.port
        << (options.port == 0 ? "" : " (is the port in use?)") << ".\n";
    return kExitOperationFalse;
  }
  LengthenListenQueue(listening);

  const RequestGuard guard(token, port);
  Api api(options.logPath, err);
  server.set_default_headers(kSafetyHeaders);
  server.set_payload_max_length(kMaxBodyBytes);
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server.set_keep_alive_timeout(kFirstByteSeconds);
  server.set_read_timeout(kReadSeconds, 0);
  server.set_write_timeout(kWriteSeconds, 0);
  // One request per connection: what a refused request left unread is never taken for the
  // next request, and no connection holds a worker between requests.
  server.set_keep_alive_max_count(1);
  server.set_pre_routing_handler([&guard](const httplib::Request& req, httplib::Response& res) {
    const Refusal refusal = guard.Check(FactsOf(req));
    if (refusal == Refusal::kNone) return httplib::Server::HandlerResponse::Unhandled;
    ReplyError(res, 403, std::string("refused: ") + RefusalMessage(refusal));
    return httplib::Server::HandlerResponse::Handled;
  });
  for (const ApiRoute& route : ApiRoutes()) {
    auto call = [&api, &route](const httplib::Request& req, const std::string& body,
                               httplib::Response& res) {
      std::map<std::string, std::string> query;
      for (const auto& param : req.params) query[param.first] = param.second;
      const ApiReply reply = api.Call(route, query, body);
      ReplyJson(res, reply.status, reply.body);
    };
    if (std::string(route.method) == "POST") {
      server.Post(route.path, [call](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
        std::string body;
        if (ReadBody(reader, body, res)) call(req, body, res);
      });
    } else {
      server.Get(route.path, [call](const httplib::Request& req, httplib::Response& res) {
        call(req, "", res);
      });
    }
  }
  server.Get(R"(/(|[A-Za-z0-9_.-]+))", ServePage);

  // The token follows "#": a browser keeps it to itself and the page (app.js) takes it from
  // there, so it never travels in a request line.
  const std::string address = "http://" + std::string(kHost) + ":" + std::to_string(port);
  const std::string addressWithToken = address + "/#token=" + token;
  out << addressWithToken << std::endl;
  err << "DvKelvane: the manager's page is served at " << address
      << "/ (open the address above); stop with Ctrl+C.\n";
  std::unique_ptr<LauncherFile> launcher;
  if (options.open) {
    launcher = std::make_unique<LauncherFile>(addressWithToken);
    if (launcher->path().empty() || !OpenInBrowser(launcher->path())) {
      err << "DvKelvane: no browser could be started; open the address above.\n";
    }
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
