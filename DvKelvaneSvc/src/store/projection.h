// Projections: an object of member paths, each with the value "1", 1 or true. A projected
// item is an object that holds, for each path found in the item, the array of the values
// found there (one element for a plain member; a step through an array goes on in each of
// its elements).
#ifndef DVKELVANESVC_STORE_PROJECTION_H
#define DVKELVANESVC_STORE_PROJECTION_H

#include <json/value.h>

#include <string>
#include <vector>

#include "store/status.h"

namespace dvksvc {

class Projection {
 public:
  // Reads projection, an object: kBadRequest with the reason when it is not one of paths
  // with "1", 1 or true. An empty object projects nothing away: the items come back whole.
  static Status FromJson(const Json::Value& projection, Projection& out);

  // True when items come back whole.
  bool empty() const { return paths_.empty(); }
  // The projected form of document.
  Json::Value Apply(const Json::Value& document) const;

 private:
  struct Path {
    std::string text;
    std::vector<std::string> names;
  };
  std::vector<Path> paths_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_PROJECTION_H
