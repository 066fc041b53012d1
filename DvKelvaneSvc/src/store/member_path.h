// Member paths: member names joined by ".". A path walks objects only; a member whose name
// holds a "." can never be named by a path.
#ifndef DVKELVANESVC_STORE_MEMBER_PATH_H
#define DVKELVANESVC_STORE_MEMBER_PATH_H

#include <json/value.h>

#include <cstddef>
#include <string>
#include <vector>

#include "store/status.h"

namespace dvksvc {

// The member names of path, split at every "." ("a..b" gives "a", "", "b"; "" gives one
// empty name).
std::vector<std::string> SplitPath(const std::string& path);

// The count of member names on path: one more than its dots.
std::size_t PathMemberCount(const std::string& path);

// Ok when path has at most kMaxPathMembers member names; else code, with a message naming
// the path and the limit.
Status CheckPathMembers(const std::string& path, ErrorCode code);

// path in double quotes for a message; a long path is cut after its first 60 bytes, at a
// character boundary, and "..." marks the cut.
std::string ShownPath(const std::string& path);

// The value that path names inside document, walking objects only; null pointer when a
// step is missing or not an object.
const Json::Value* FindAtPath(const Json::Value& document, const std::vector<std::string>& names);

// Every value that path reaches inside document, where a step that meets an array goes on
// in each of its elements, in order. A value found at the end of the path is taken whole,
// an array included. Walks with a stack of its own, whatever the depth of the arrays.
void CollectAtPath(const Json::Value& document, const std::vector<std::string>& names,
                   std::vector<const Json::Value*>& found);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_MEMBER_PATH_H
