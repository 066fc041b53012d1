/*
 * Passes a request's compact text through the current transport and logs it with the reply, or
 * with kCommunicateFailed when the exchange fails.
 */
#include "link/communicate.h"

#include <string>

#include "link/transport.h"
#include "link/wire_log.h"
#include "sdswire/compact_json.h"

namespace DRVL_SDS {
namespace link {

bool CommunicateText(const Json::Value& request, std::string& reply_text) {
  return CommunicateText(sdswire::ToCompactJson(request), reply_text);
}

bool CommunicateText(const std::string& request_text, std::string& reply_text) {
  std::string received;
  if (!CurrentTransport().Transact(request_text, received)) {
    AppendWireLog(request_text, kCommunicateFailed);
    return false;
  }
  // Logged before the swap, which leaves the caller's old text in received.
  AppendWireLog(request_text, received);
  reply_text.swap(received);
  return true;
}

}  // namespace link
}  // namespace DRVL_SDS
