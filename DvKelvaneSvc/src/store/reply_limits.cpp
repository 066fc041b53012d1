/*
 * Computes the byte length of a success reply holding one item, without building the reply.
 */
#include "store/reply_limits.h"

#include "sdswire/compact_json.h"

namespace dvksvc {

std::size_t SingleItemReplyBytes(const std::string& collection, const std::string& key,
                                 const std::string& value) {
  // The frame has no quotes around collection and key: AppendCompactString adds them with the
  // escapes.
  static const std::size_t kFrame =
      std::string(R"({"_COLLECTION":,"_DATA":[{"_DATA":,"_KEY":}],"_ERROR":"SUCCESS"})").size();
  std::string strings;
  sdswire::AppendCompactString(collection.data(), collection.data() + collection.size(), strings);
  sdswire::AppendCompactString(key.data(), key.data() + key.size(), strings);
  return kFrame + strings.size() + value.size();
}

}  // namespace dvksvc
