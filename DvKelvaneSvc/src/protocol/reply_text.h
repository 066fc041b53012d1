// Reply texts, written in compact form straight from stored texts: a FIND reply without a
// projection copies each stored value as it is, without parsing it again.
#ifndef DVKELVANESVC_PROTOCOL_REPLY_TEXT_H
#define DVKELVANESVC_PROTOCOL_REPLY_TEXT_H

#include <cstddef>
#include <string>

#include "store/status.h"

namespace dvksvc {

// {"_ERROR":code} with "_MESSAGE" when message is not empty.
std::string ErrorReply(const Status& status);
// {"_ERROR":"SUCCESS"}
std::string SuccessReply();
// {"_DATA":version,"_ERROR":"SUCCESS","_SDSGUID":guid}
std::string VersionReply(const std::string& version, const std::string& guid);

// {"_COLLECTION":c,"_DATA":[{"_DATA":value,"_KEY":key},...],"_ERROR":"SUCCESS"}, built one
// item at a time and held within max_bytes.
class FindReply {
 public:
  FindReply(const std::string& collection, std::size_t max_bytes);
  // Appends one item (value in compact form). Returns false, appending nothing, when the
  // reply would then exceed the limit.
  bool Add(const std::string& key, const std::string& value);
  // The finished text; the object is spent afterwards.
  std::string Finish();

 private:
  std::string text_;
  std::size_t max_bytes_;
  bool first_ = true;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_PROTOCOL_REPLY_TEXT_H
