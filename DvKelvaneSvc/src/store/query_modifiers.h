// Query modifiers: the members of a "_QUERY" whose names start with "$". They say how much of
// what the conditions match comes back, not what matches:
//   "$limit": N     at most N items (1 to kMaxQueryLimit); a page also ends before the reply
//                   limit, holding at least one item
//   "$after": KEY   only items whose keys come after KEY in byte order
//   "$count": true  the number of items matched, in place of the items
//   "$countBy": P   the number of items matched per distinct value at member path P
// "$count" and "$countBy" stand alone. Any other name starting with "$" is refused.
#ifndef DVKELVANESVC_STORE_QUERY_MODIFIERS_H
#define DVKELVANESVC_STORE_QUERY_MODIFIERS_H

#include <json/value.h>

#include <cstddef>
#include <string>
#include <vector>

#include "sdswire/protocol.h"
#include "store/status.h"

namespace dvksvc {

using sdswire::kCountKey;
using sdswire::kMaxQueryLimit;

struct QueryModifiers {
  std::size_t limit = 0;  // 0: every item
  bool has_after = false;
  std::string after;
  bool count = false;
  bool has_count_by = false;
  std::string count_by;                     // the member path
  std::vector<std::string> count_by_names;  // count_by split at "."

  // True when the items themselves come back (neither "$count" nor "$countBy").
  bool ListsItems() const { return !count && !has_count_by; }
  // True when key is among the items that the modifiers let through ("$after").
  bool Admits(const std::string& key) const { return !has_after || key > after; }
};

// True for a "_QUERY" member name that names a modifier rather than a member.
inline bool IsModifierName(const std::string& name) { return !name.empty() && name[0] == '$'; }

// Reads the modifier name with value into out: kBadRequest naming it when the name is not a
// modifier or the value is not of its type and range.
Status ReadQueryModifier(const std::string& name, const Json::Value& value, QueryModifiers& out);

// kBadRequest naming both when modifiers that stand alone were combined.
Status CheckQueryModifiers(const QueryModifiers& modifiers);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_QUERY_MODIFIERS_H
