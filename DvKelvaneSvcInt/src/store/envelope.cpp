#include "store/envelope.h"

#include <string_view>

#include "link/communicate.h"
#include "sdswire/compact_json.h"
#include "sdswire/compact_scan.h"
#include "sdswire/json_read.h"
#include "sdswire/protocol.h"

namespace DRVL_SDS {
namespace store {

bool IsSuccessError(std::string_view error) {
  return error == sdswire::ErrorCodeText(sdswire::ErrorCode::kSuccess);
}

bool IsSuccess(const Json::Value& reply) {
  const Json::Value& error = sdswire::Member(reply, sdswire::kErrorMember);
  if (!error.isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  error.getString(&begin, &end);
  return IsSuccessError(std::string_view(begin, static_cast<std::size_t>(end - begin)));
}

bool ExchangeForVerdict(const Json::Value& request) {
  return ExchangeForVerdict(sdswire::ToCompactJson(request));
}

bool IsSuccessText(const std::string& reply_text) {
  // The service's own replies are compact, "_ERROR" a string: read from the text as the
  // JSON library would read it. Any other text is left to the JSON library.
  static const char* const kNames[] = {sdswire::kErrorMember};
  std::string error;
  if (sdswire::ScanStringMembers(reply_text, kNames, 1, &error)) {
    return IsSuccessError(error);
  }
  Json::Value reply;
  sdswire::ParseJson(reply_text, reply);  // a reply that does not parse stays null
  return IsSuccess(reply);
}

bool ExchangeForVerdict(const std::string& request_text) {
  std::string reply_text;
  if (!link::CommunicateText(request_text, reply_text)) return false;
  return IsSuccessText(reply_text);
}

}  // namespace store
}  // namespace DRVL_SDS
