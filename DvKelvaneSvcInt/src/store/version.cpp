#include <string>
#include <utility>

#include "link/communicate.h"
#include "sdswire/compact_json.h"
#include "sdswire/compact_scan.h"
#include "sdswire/json_read.h"
#include "sdswire/protocol.h"
#include "store/envelope.h"
#include "store/store_ops.h"

namespace DRVL_SDS {
namespace store {

const char* const kClientVersion = "1.0";

bool GetVersion(std::string& clientVersion, std::string& serviceVersion, std::string& sdsGuid) {
  clientVersion = kClientVersion;
  // The request never changes: it is written once.
  static const std::string request =
      sdswire::ToCompactJson(sdswire::NewRequest(sdswire::kVersionCommand));
  std::string reply_text;
  if (!link::CommunicateText(request, reply_text)) return false;
  // The service's own reply is compact, its three members strings: read from the text as
  // the JSON library would read them. Any other reply is left to the JSON library.
  static const char* const kNames[] = {sdswire::kDataMember, sdswire::kErrorMember,
                                       sdswire::kSdsGuidMember};
  std::string texts[3];
  if (sdswire::ScanStringMembers(reply_text, kNames, 3, texts)) {
    serviceVersion = std::move(texts[0]);
    sdsGuid = std::move(texts[2]);
    return IsSuccessError(texts[1]);
  }
  Json::Value reply;
  sdswire::ParseJson(reply_text, reply);  // a reply that does not parse stays null
  // Both are read whatever the verdict; a non-text "_DATA" throws before either is set.
  serviceVersion = sdswire::ReadText(sdswire::Member(reply, sdswire::kDataMember));
  sdsGuid = sdswire::ReadText(sdswire::Member(reply, sdswire::kSdsGuidMember));
  return IsSuccess(reply);
}

}  // namespace store
}  // namespace DRVL_SDS
