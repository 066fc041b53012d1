// Queries: an object of member paths and values. An item matches when its value is an
// object that holds, at every path, a value with the same compact JSON text as the query's.
// A query value that is the empty string asks nothing: it matches every item. Members whose
// names start with "$" are modifiers (query_modifiers.h), not paths.
#ifndef DVKELVANESVC_STORE_QUERY_H
#define DVKELVANESVC_STORE_QUERY_H

#include <json/value.h>

#include <string>
#include <vector>

#include "store/query_modifiers.h"
#include "store/status.h"

namespace dvksvc {

struct Condition {
  std::string path;
  std::vector<std::string> names;  // path split at "."
  std::string value;               // compact JSON text of the wanted value
};

// True when document holds the condition's value at its path.
bool ConditionHolds(const Json::Value& document, const Condition& condition);

class Query {
 public:
  // Reads query, which must be an object: kBadRequest with the reason when it is not, or
  // when a modifier is not served as given.
  static Status FromJson(const Json::Value& query, Query& out);

  // Conditions that the member index answers exactly.
  const std::vector<Condition>& indexed() const { return indexed_; }
  // Conditions that only the documents can answer.
  const std::vector<Condition>& residual() const { return residual_; }
  // True when every item matches.
  bool SelectsAll() const { return indexed_.empty() && residual_.empty(); }
  const QueryModifiers& modifiers() const { return modifiers_; }

  // Checks every condition on document.
  bool Matches(const Json::Value& document) const;

 private:
  std::vector<Condition> indexed_;
  std::vector<Condition> residual_;
  QueryModifiers modifiers_;
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_QUERY_H
