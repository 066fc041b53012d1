#include "store/envelope.h"

#include <cstring>

#include "link/communicate.h"
#include "sdswire/json_read.h"
#include "sdswire/protocol.h"

namespace DRVL_SDS {
namespace store {

bool IsSuccess(const Json::Value& reply) {
  const Json::Value& error = sdswire::Member(reply, sdswire::kErrorMember);
  if (!error.isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  error.getString(&begin, &end);
  const char* success = sdswire::ErrorCodeText(sdswire::ErrorCode::kSuccess);
  const std::size_t length = std::strlen(success);
  return static_cast<std::size_t>(end - begin) == length &&
         std::memcmp(begin, success, length) == 0;
}

bool ExchangeForVerdict(const Json::Value& request) {
  Json::Value reply;
  return link::Communicate(request, reply) && IsSuccess(reply);
}

}  // namespace store
}  // namespace DRVL_SDS
