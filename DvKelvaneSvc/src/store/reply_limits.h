// What one reply may hold. The limit is a setting (--max-reply-bytes) whose default is the
// protocol's (sdswire::kDefaultMaxReplyBytes, the most that a client reading once can take);
// this project's library reads a reply until it is complete, up to kMostClientReads. An item
// is only stored when a FIND of it alone can be answered whole within the limit
// (sdswire::SingleItemFindReplyBytes).
#ifndef DVKELVANESVC_STORE_REPLY_LIMITS_H
#define DVKELVANESVC_STORE_REPLY_LIMITS_H

#include <cstddef>

#include "sdswire/protocol.h"

namespace dvksvc {

using sdswire::kDefaultMaxReplyBytes;
// The range that --max-reply-bytes accepts: a reply must hold at least a small item, and the
// library refuses a reply past sdswire::kLargestReplyBytes.
constexpr std::size_t kLeastMaxReplyBytes = 1024;
constexpr std::size_t kMostClientReads = sdswire::kLargestReplyBytes;

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_REPLY_LIMITS_H
