// Finds one operation's own exchange in a wire log that other threads write to at the same
// time: the exchanges after the offset noted before the call whose request is the one the
// operation sent (its command, collection, key or query).
#ifndef DVKELVANE_OPERATIONS_OWN_EXCHANGE_H
#define DVKELVANE_OPERATIONS_OWN_EXCHANGE_H

#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "last_reply.h"

namespace dvkelvane {
namespace operations {

// What the operation's request holds; a member left empty (or null) is not compared.
struct RequestPattern {
  std::string command;     // "_COMMAND", e.g. "FIND"
  std::string collection;  // "_COLLECTION"
  std::string key;         // "_KEY"
  Json::Value query;       // "_QUERY", compared as a parsed value
  // An UPDATE's items in order, each collection and key; empty: not compared.
  std::vector<std::pair<std::string, std::string>> update_items = {};
};

// The reply to the last exchange in log_text that matches pattern, preferring one whose
// reply is not "SUCCESS" (the call returned false, and another thread may have sent the
// same request with another outcome). kNothingSent when none matches.
LastReply OwnReplyIn(const std::string& log_text, const RequestPattern& pattern);

// The same for the wire log at path, read from offset.
LastReply OwnReply(const std::string& path, std::uint64_t offset, const RequestPattern& pattern);

}  // namespace operations
}  // namespace dvkelvane

#endif  // DVKELVANE_OPERATIONS_OWN_EXCHANGE_H
