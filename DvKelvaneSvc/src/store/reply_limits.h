// What one reply may hold: the client reads a reply in one read of at most 1 MiB, so an
// item is only stored when a FIND of it alone can be answered whole.
#ifndef DVKELVANESVC_STORE_REPLY_LIMITS_H
#define DVKELVANESVC_STORE_REPLY_LIMITS_H

#include <cstddef>
#include <string>

namespace dvksvc {

constexpr std::size_t kMaxReplyBytes = 1048576;

// The length of the FIND reply that carries this one item (value in compact form).
std::size_t SingleItemReplyBytes(const std::string& collection, const std::string& key,
                                 const std::string& value);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_REPLY_LIMITS_H
