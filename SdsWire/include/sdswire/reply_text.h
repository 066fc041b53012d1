// Reply texts as the service writes them, in compact form straight from stored texts: a
// FIND reply copies each stored value as it is, without parsing it again. Member names
// are written in ascending byte order, as the compact form orders them.
#ifndef SDSWIRE_REPLY_TEXT_H
#define SDSWIRE_REPLY_TEXT_H

#include <cstddef>
#include <string>

#include "sdswire/protocol.h"

namespace sdswire {

// {"_ERROR":code} with "_MESSAGE" when message is not empty.
std::string ErrorReply(ErrorCode code, const std::string& message);
// {"_ERROR":"SUCCESS"}
std::string SuccessReply();
// {"_DATA":version,"_ERROR":"SUCCESS","_SDSGUID":guid}
std::string VersionReply(const std::string& version, const std::string& guid);

// {"_COLLECTION":c,"_DATA":[{"_DATA":value,"_KEY":key},...],"_ERROR":"SUCCESS"}, built one
// item at a time and held within max_bytes.
class FindReply {
 public:
  explicit FindReply(const std::string& collection, std::size_t max_bytes = kDefaultMaxReplyBytes);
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

// The length of the FIND reply that FindReply writes for this one item (value in compact
// form).
std::size_t SingleItemFindReplyBytes(const std::string& collection, const std::string& key,
                                     const std::string& value);

}  // namespace sdswire

#endif  // SDSWIRE_REPLY_TEXT_H
