#include "link/communicate.h"
#include "sdswire/json_read.h"
#include "sdswire/protocol.h"
#include "store/envelope.h"
#include "store/store_ops.h"

namespace DRVL_SDS {
namespace store {

const char* const kClientVersion = "1.0";

bool GetVersion(std::string& clientVersion, std::string& serviceVersion, std::string& sdsGuid) {
  clientVersion = kClientVersion;
  const Json::Value request = sdswire::NewRequest(sdswire::kVersionCommand);
  Json::Value reply;
  if (!link::Communicate(request, reply)) return false;
  // Both are read whatever the verdict; a non-text "_DATA" throws before either is set.
  serviceVersion = sdswire::ReadText(sdswire::Member(reply, sdswire::kDataMember));
  sdsGuid = sdswire::ReadText(sdswire::Member(reply, sdswire::kSdsGuidMember));
  return IsSuccess(reply);
}

}  // namespace store
}  // namespace DRVL_SDS
