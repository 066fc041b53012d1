#include "store/envelope.h"

#include <cstring>

#include "link/communicate.h"
#include "sdswire/json_read.h"

namespace DRVL_SDS {
namespace store {

Json::Value NewRequest(const char* command) {
  Json::Value request(Json::objectValue);
  request["_PROTOCOL"] = "SDS-V1";
  request["_COMMAND"] = command;
  return request;
}

bool IsSuccess(const Json::Value& reply) {
  const Json::Value& error = sdswire::Member(reply, "_ERROR");
  if (!error.isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  error.getString(&begin, &end);
  static const char kSuccess[] = "SUCCESS";
  return end - begin == sizeof kSuccess - 1 &&
         std::memcmp(begin, kSuccess, sizeof kSuccess - 1) == 0;
}

bool ExchangeForVerdict(const Json::Value& request) {
  Json::Value reply;
  return link::Communicate(request, reply) && IsSuccess(reply);
}

}  // namespace store
}  // namespace DRVL_SDS
