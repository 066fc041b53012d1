#include "link/communicate.h"

#include <string>

#include "link/transport.h"
#include "link/wire_log.h"
#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"

namespace DRVL_SDS {
namespace link {

bool Communicate(const Json::Value& request, Json::Value& reply) {
  const std::string request_text = sdswire::ToCompactJson(request);
  std::string reply_text;
  if (!CurrentTransport().Transact(request_text, reply_text)) {
    AppendWireLog(request_text, kCommunicateFailed);
    return false;
  }
  AppendWireLog(request_text, reply_text);
  Json::Value parsed;
  sdswire::ParseJson(reply_text, parsed);  // a reply that does not parse stays null
  reply.swap(parsed);
  return true;
}

}  // namespace link
}  // namespace DRVL_SDS
