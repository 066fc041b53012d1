// What one reply may hold. The limit is a setting (--max-reply-bytes): its default, 1 MiB,
// is the most that a client reading once can take; this project's library reads a reply
// until it is complete, up to kMostClientReads. An item is only stored when a FIND of it
// alone can be answered whole within the limit.
#ifndef DVKELVANESVC_STORE_REPLY_LIMITS_H
#define DVKELVANESVC_STORE_REPLY_LIMITS_H

#include <cstddef>
#include <string>

namespace dvksvc {

constexpr std::size_t kDefaultMaxReplyBytes = 1048576;
// The range that --max-reply-bytes accepts: a reply must hold at least a small item, and the
// library refuses a reply past 256 MiB.
constexpr std::size_t kLeastMaxReplyBytes = 1024;
constexpr std::size_t kMostClientReads = 256u << 20;

// The length of the FIND reply that carries this one item (value in compact form).
std::size_t SingleItemReplyBytes(const std::string& collection, const std::string& key,
                                 const std::string& value);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_REPLY_LIMITS_H
