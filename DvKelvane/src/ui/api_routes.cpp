#include "ui/api_routes.h"

#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

#include <json/value.h>

#include "exit_codes.h"
#include "json_text.h"
#include "last_reply.h"
#include "manager_app.h"
#include "ui/ui_platform.h"

namespace dvkelvane {
namespace ui {
namespace {

using Parameters = std::map<std::string, std::string>;
using Arguments = std::vector<std::string>;

std::string Get(const Parameters& parameters, const std::string& name) {
  const auto found = parameters.find(name);
  return found == parameters.end() ? "" : found->second;
}

// Positionals follow "--", so that a value such as "-1" is never read as an option.
void AppendPositionals(Arguments& arguments, const Parameters& parameters,
                       std::initializer_list<const char*> names) {
  arguments.push_back("--");
  for (const char* name : names) arguments.push_back(Get(parameters, name));
}

// An option given only when the parameter is, in the --name=VALUE form for the same reason.
void AppendOption(Arguments& arguments, const Parameters& parameters, const char* name,
                  const char* option) {
  const std::string value = Get(parameters, name);
  if (!value.empty()) arguments.push_back(std::string(option) + "=" + value);
}

bool Version(const Parameters&, Arguments& arguments, std::string&) {
  arguments = {"version"};
  return true;
}

bool ListProducts(const Parameters&, Arguments& arguments, std::string&) {
  arguments = {"products", "list"};
  return true;
}

bool AddProduct(const Parameters& parameters, Arguments& arguments, std::string&) {
  arguments = {"products", "add"};
  AppendPositionals(arguments, parameters, {"upiPart1", "upiPart2", "upiPart3", "upiPart4"});
  return true;
}

bool RemoveProduct(const Parameters& parameters, Arguments& arguments, std::string&) {
  arguments = {"products", "remove"};
  AppendPositionals(arguments, parameters, {"upiPart1", "upiPart2", "upiPart3"});
  return true;
}

bool ListUpdates(const Parameters& parameters, Arguments& arguments, std::string&) {
  arguments = {"updates"};
  // Every type is listed unless left out: "include" names the ones of 5 and 7 to keep.
  const auto include = parameters.find("include");
  if (include != parameters.end()) {
    std::string exclude;
    for (const char* type : {"5", "7"}) {
      if (include->second.find(type) == std::string::npos) {
        exclude += (exclude.empty() ? "" : ",") + std::string(type);
      }
    }
    if (!exclude.empty()) arguments.push_back("--exclude=" + exclude);
  }
  AppendPositionals(arguments, parameters, {"upiPart1", "upiPart2", "upiPart3", "upiPart4"});
  return true;
}

bool ListAssets(const Parameters& parameters, Arguments& arguments, std::string&) {
  arguments = {"assets", "list"};
  AppendOption(arguments, parameters, "type", "--type");
  AppendOption(arguments, parameters, "state", "--state");
  return true;
}

bool SetAssetState(const Parameters& parameters, Arguments& arguments, std::string&) {
  arguments = {"assets", "state"};
  AppendPositionals(arguments, parameters, {"type", "id", "state"});
  return true;
}

bool RemoveAsset(const Parameters& parameters, Arguments& arguments, std::string&) {
  arguments = {"assets", "remove"};
  AppendPositionals(arguments, parameters, {"type", "id"});
  return true;
}

bool QueryItems(const Parameters& parameters, Arguments& arguments, std::string& why) {
  // The command line reads "@FILE" and "-" as a file and standard input; here a document
  // is only ever the text itself, and neither form is JSON.
  for (const char* name : {"query", "projection"}) {
    const std::string text = Get(parameters, name);
    if (text == "-" || (!text.empty() && text[0] == '@')) {
      why = std::string("the ") + name + " document is not valid JSON.";
      return false;
    }
  }
  arguments = {"query"};
  AppendOption(arguments, parameters, "key", "--key");
  AppendOption(arguments, parameters, "query", "--query");
  AppendOption(arguments, parameters, "projection", "--projection");
  AppendPositionals(arguments, parameters, {"collection"});
  return true;
}

const std::vector<ApiRoute> kRoutes = {
    {"GET", "/api/version", "GetVersion", Version},
    {"GET", "/api/products", "ListProductInfo", ListProducts},
    {"POST", "/api/products/add", "AddProductInfo", AddProduct},
    {"POST", "/api/products/remove", "RemoveProductInfo", RemoveProduct},
    {"GET", "/api/updates", "GetUpdateDetails", ListUpdates},
    {"GET", "/api/assets", "ListAssets", ListAssets},
    {"POST", "/api/assets/state", "SetAssetState", SetAssetState},
    {"POST", "/api/assets/remove", "RemoveAsset", RemoveAsset},
    {"GET", "/api/query", "QueryItems", QueryItems},
};

// Every exit code but a usage error and a raised error says that the operation returned
// false, whatever the command line adds to tell why.
bool OperationFalse(int exitCode) {
  return exitCode != kExitSuccess && exitCode != kExitUsage && exitCode != kExitLibraryRaised;
}

int StatusFor(int exitCode) {
  if (exitCode == kExitSuccess) return 200;
  if (exitCode == kExitUsage) return 400;
  if (exitCode == kExitLibraryRaised) return 500;
  return 422;
}

// The command line's message for people, without its program-name prefix and without the
// pointers to --help, which mean nothing on the page.
std::string PageMessage(const std::string& err) {
  std::istringstream lines(err);
  std::string message;
  const std::string prefix = "DvKelvane: ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Run '", 0) == 0) continue;
    if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
    if (!message.empty()) message += '\n';
    message += line;
  }
  return message;
}

Json::Value ErrorObject(const ApiRoute& route, const std::string& message, int exitCode) {
  Json::Value error(Json::objectValue);
  error["operation"] = route.operation;
  error["message"] = message;
  error["exitCode"] = exitCode;
  return error;
}

ApiReply ErrorReply(int status, const Json::Value& error) {
  Json::Value reply(Json::objectValue);
  reply["error"] = error;
  return {status, CompactJson(reply)};
}

ApiReply ErrorReply(int status, const ApiRoute& route, const std::string& message, int exitCode) {
  return ErrorReply(status, ErrorObject(route, message, exitCode));
}

// The private wire log lives in a folder that only this user may enter: it holds what the
// store holds.
std::string PrivateLogPath() {
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path(ec) / ("dvkelvane-ui-" + RandomHex(8));
  std::filesystem::create_directory(folder, ec);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  return (folder / "wire.log").string();
}

// A POST's parameters: the members of its JSON object, each a text.
bool BodyParameters(const std::string& body, Parameters& parameters, std::string& why) {
  Json::Value value;
  if (!ParseDocument(body, value) || !value.isObject()) {
    why = "the request body must be a JSON object of texts.";
    return false;
  }
  for (const auto& name : value.getMemberNames()) {
    if (!value[name].isString()) {
      why = "the member \"" + name + "\" of the request body must be a text.";
      return false;
    }
    parameters[name] = value[name].asString();
  }
  return true;
}

}  // namespace

const std::vector<ApiRoute>& ApiRoutes() { return kRoutes; }

Api::Api(std::string logPath)
    : privateLog_(logPath.empty()), logPath_(privateLog_ ? PrivateLogPath() : std::move(logPath)) {}

Api::~Api() {
  std::error_code ec;
  if (privateLog_) std::filesystem::remove_all(std::filesystem::path(logPath_).parent_path(), ec);
}

ApiReply Api::Call(const ApiRoute& route, const Parameters& query, const std::string& body) {
  Parameters parameters = query;
  std::string why;
  if (std::string(route.method) == "POST" && !BodyParameters(body, parameters, why)) {
    return ErrorReply(400, route, why, kExitUsage);
  }
  Arguments command;
  if (!route.arguments(parameters, command, why)) return ErrorReply(400, route, why, kExitUsage);

  // Every call goes through a wire log, whose last reply tells why a call returned false.
  Arguments arguments = {"--json", "--log", logPath_};
  arguments.insert(arguments.end(), command.begin(), command.end());

  std::istringstream in;
  std::ostringstream out, err;
  int exitCode = 0;
  LastReply last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::error_code ec;
    if (privateLog_) std::filesystem::remove(logPath_, ec);
    const std::uint64_t offset = WireLogEnd(logPath_);
    exitCode = RunManager(arguments, in, out, err);
    if (OperationFalse(exitCode)) last = ReadLastReply(logPath_, offset);
  }
  if (exitCode != kExitSuccess) {
    Json::Value error = ErrorObject(route, PageMessage(err.str()), exitCode);
    if (OperationFalse(exitCode)) {
      error["reason"] = FailureReason(last);
      error["serviceError"] = last.error;
    }
    return ErrorReply(StatusFor(exitCode), error);
  }
  Json::Value result;
  if (!ParseDocument(out.str(), result)) {
    return ErrorReply(500, route, "the manager printed no JSON: " + out.str(), kExitLibraryRaised);
  }
  return {200, CompactJson(result)};
}

}  // namespace ui
}  // namespace dvkelvane
