// The reads that answer a query on one connection: the conditions that the member index
// holds are bound in SQL, the others checked on the documents, and the modifiers ("$after",
// "$limit") applied in key order. Of several indexed conditions, the one whose index holds
// fewest entries drives the read: only its items are looked at, each checked against the
// others on its stored text (a condition on a nested member, against its index entries by
// the item's key), so a read costs about what its most selective condition matches.
#ifndef DVKELVANESVC_STORE_QUERY_READS_H
#define DVKELVANESVC_STORE_QUERY_READS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sqlite/sqlite_db.h"
#include "store/entry_counts.h"
#include "store/query.h"

namespace dvksvc {

// A query answered from the index binds at most this many conditions in SQL (one cached
// statement per count); further conditions are checked on the documents.
constexpr std::size_t kMaxSqlConditions = 4;

// Called per found item with its key and stored compact text; returns false to stop.
using ItemVisitor = std::function<bool(const std::string& key, const std::string& value)>;

// How a query is answered: which conditions through the index, which on the documents.
struct QueryPlan {
  std::vector<const Condition*> in_index;  // at most kMaxSqlConditions, each indexed
  std::vector<const Condition*> on_documents;
  bool count_by_in_index = false;  // the "$countBy" path has a ready index
  // Where the counts that order in_index are kept between reads, if anywhere, and the
  // store's commit generation that they are kept under.
  EntryCounts* entry_counts = nullptr;
  std::uint64_t generation = 0;
};

// The values counted per compact JSON text, in byte order of the texts.
using ValueCounts = std::map<std::string, std::uint64_t>;

// Each throws SqliteError.
// Visits every item of collection that the plan's conditions match, in ascending byte order
// of keys, after "$after" and at most "$limit" of them.
void VisitMatches(Connection& db, const std::string& collection, const Query& query,
                  const QueryPlan& plan, const ItemVisitor& visit);
// The number of items that the plan's conditions match; no document is read when every
// condition is in the index.
std::uint64_t CountMatches(Connection& db, const std::string& collection, const QueryPlan& plan);
// Adds to counts, per distinct value at the "$countBy" path, the number of matched items
// holding it. With that path and every condition in the index, only the documents whose
// value there the index does not hold are read.
void CountMatchesBy(Connection& db, const std::string& collection, const QueryPlan& plan,
                    const QueryModifiers& modifiers, ValueCounts& counts);

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_QUERY_READS_H
