#include "store/query_reads.h"

#include <json/value.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "sdswire/compact_scan.h"
#include "sdswire/json_read.h"
#include "store/member_index.h"
#include "store/member_path.h"
#include "store/stored_json.h"

namespace dvksvc {
namespace {

// A read checks at most this many conditions on each driving item's stored text: as many
// members as one scan finds.
constexpr std::size_t kMaxTextChecks = sdswire::kMaxScannedNames;

// SQL parameters: ?1 the collection, ?2/?3 the path and value of the first indexed
// condition, ?4/?5 of the second, and so on.
int PathParameter(std::size_t condition) { return static_cast<int>(2 + 2 * condition); }

// The index entries m of the items that conditions conditions (one at least) match, as a
// WHERE clause: the entries of the first condition, in key order, each checked against the
// others by a look-up of its key. The first condition drives the read, so it should be the
// one that matches fewest items.
std::string MatchedEntries(std::size_t conditions) {
  std::string sql = "m.coll=?1 AND m.path=?2 AND m.value=?3";
  for (std::size_t i = 1; i < conditions; ++i) {
    sql += " AND EXISTS(SELECT 1 FROM member_index x WHERE x.coll=?1 AND x.path=?" +
           std::to_string(PathParameter(i)) + " AND x.value=?" +
           std::to_string(PathParameter(i) + 1) + " AND x.key=m.key)";
  }
  return sql;
}

// Items in key order; with after, only keys past the parameter after the conditions'.
std::string FindSql(std::size_t conditions, bool after) {
  const std::string after_parameter = "?" + std::to_string(PathParameter(conditions));
  if (conditions == 0) {
    return std::string("SELECT key, value FROM items WHERE coll=?1") +
           (after ? " AND key>" + after_parameter : "") + " ORDER BY key";
  }
  // The index entries of one value come in key order: no sorting.
  return "SELECT i.key, i.value FROM member_index m JOIN items i "
         "ON i.coll=m.coll AND i.key=m.key WHERE " +
         MatchedEntries(conditions) + (after ? " AND m.key>" + after_parameter : "") +
         " ORDER BY m.key";
}

std::string CountSql(std::size_t conditions) {
  if (conditions == 0) return "SELECT count(*) FROM items WHERE coll=?1";
  return "SELECT count(*) FROM member_index m WHERE " + MatchedEntries(conditions);
}

// The first bound of the counts that choose the driving condition; each round counts to
// kBoundGrowth times the bound before.
constexpr std::int64_t kFirstCountBound = 32;
constexpr std::int64_t kBoundGrowth = 4;

// The index entries of condition, counted up to bound: from a count kept since the last
// commit when it tells, else read and kept.
std::int64_t EntriesUpTo(Connection& db, const std::string& collection, const QueryPlan& plan,
                         const Condition& condition, std::int64_t bound) {
  EntryCount known;
  if (plan.entry_counts != nullptr &&
      plan.entry_counts->Find(plan.generation, collection, condition.path, condition.value,
                              known) &&
      (known.entries < known.bound || bound <= known.bound)) {
    return std::min(known.entries, bound);
  }
  StatementUse count(db.Prepared(
      "SELECT count(*) FROM (SELECT 1 FROM member_index WHERE coll=?1 AND path=?2 AND value=?3 "
      "LIMIT ?4)"));
  count->BindBlob(1, collection).BindBlob(2, condition.path);
  count->BindBlob(3, condition.value).BindInt64(4, bound);
  const std::int64_t entries = count->Step() ? count->ColumnInt64(0) : 0;
  if (plan.entry_counts != nullptr) {
    plan.entry_counts->Keep(plan.generation, collection, condition.path, condition.value,
                            EntryCount{entries, bound});
  }
  return entries;
}

// plan with the indexed condition that matches fewest items first. The index entries of
// each condition are counted up to a bound that grows until one of them stays under it, so
// that choosing costs a few times the entries of the condition chosen, however many the
// others have; a query asked again before the next commit reads none.
QueryPlan SelectiveFirst(Connection& db, const std::string& collection, const QueryPlan& plan) {
  QueryPlan ordered = plan;
  std::vector<const Condition*>& conditions = ordered.in_index;
  if (conditions.size() < 2) return ordered;
  for (std::int64_t bound = kFirstCountBound;; bound *= kBoundGrowth) {
    std::size_t fewest = conditions.size();
    std::int64_t fewest_entries = bound;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
      const std::int64_t entries = EntriesUpTo(db, collection, plan, *conditions[i], bound);
      if (entries < fewest_entries) {
        fewest = i;
        fewest_entries = entries;
      }
    }
    if (fewest != conditions.size()) {
      std::swap(conditions[0], conditions[fewest]);
      return ordered;
    }
  }
}

void BindConditions(Statement& statement, const std::string& collection, const QueryPlan& plan) {
  statement.BindBlob(1, collection);
  for (std::size_t i = 0; i < plan.in_index.size(); ++i) {
    statement.BindBlob(PathParameter(i), plan.in_index[i]->path);
    statement.BindBlob(PathParameter(i) + 1, plan.in_index[i]->value);
  }
}

bool HoldsAll(const Json::Value& document, const std::vector<const Condition*>& conditions) {
  for (const Condition* condition : conditions) {
    if (!ConditionHolds(document, *condition)) return false;
  }
  return true;
}

// The indexed conditions after the driving one, on a top-level member, that a driving item
// is checked against on its stored text, which is read for the reply anyway: scanning that
// text costs less than looking the item's key up in their index entries. The plan keeps
// the others in the index.
std::vector<const Condition*> TakeTextChecks(QueryPlan& plan) {
  std::vector<const Condition*> on_text;
  std::vector<const Condition*> in_index;
  for (std::size_t i = 0; i < plan.in_index.size(); ++i) {
    const Condition* condition = plan.in_index[i];
    const bool checkable = i > 0 && condition->names.size() == 1 && on_text.size() < kMaxTextChecks;
    (checkable ? on_text : in_index).push_back(condition);
  }
  plan.in_index = std::move(in_index);
  return on_text;
}

// Whether value holds every one of conditions, read from its compact text when the scan
// takes it (the texts then are the writer's, as the conditions' are), else decided on the
// document, parsed into document when parsed is false. A value that does not parse holds
// no member.
bool TextHoldsAll(const std::string& value, const std::vector<const Condition*>& conditions,
                  Json::Value& document, bool& parsed) {
  if (conditions.empty()) return true;
  std::string_view names[kMaxTextChecks];
  std::string_view texts[kMaxTextChecks];
  for (std::size_t i = 0; i < conditions.size(); ++i) names[i] = conditions[i]->names[0];
  if (sdswire::ScanMemberTexts(value, names, conditions.size(), texts)) {
    for (std::size_t i = 0; i < conditions.size(); ++i) {
      if (texts[i] != conditions[i]->value) return false;
    }
    return true;
  }
  if (!parsed) {
    if (!sdswire::ParseJson(value, document)) return false;
    parsed = true;
  }
  return HoldsAll(document, conditions);
}

// Visits the items that plan matches, each with its parsed document when parse is set (a
// value that does not parse holds no member and is left out then).
using DocumentVisitor = std::function<bool(const std::string& key, const std::string& value,
                                           const Json::Value& document)>;
void Scan(Connection& db, const std::string& collection, const QueryPlan& unordered,
          const QueryModifiers& modifiers, bool parse, const DocumentVisitor& visit) {
  QueryPlan plan = SelectiveFirst(db, collection, unordered);
  const std::vector<const Condition*> on_text = TakeTextChecks(plan);
  StatementUse select(db.Prepared(FindSql(plan.in_index.size(), modifiers.has_after)));
  BindConditions(*select, collection, plan);
  if (modifiers.has_after) select->BindBlob(PathParameter(plan.in_index.size()), modifiers.after);
  parse = parse || !plan.on_documents.empty();
  std::size_t visited = 0;
  std::string key;
  std::string value;
  Json::Value document;
  while (select->Step()) {
    value.clear();
    select->AppendColumnBytes(1, value);
    bool parsed = false;
    if (parse) {
      if (!sdswire::ParseJson(value, document)) continue;
      parsed = true;
      if (!HoldsAll(document, plan.on_documents)) continue;
    }
    if (!TextHoldsAll(value, on_text, document, parsed)) continue;
    key.clear();
    select->AppendColumnBytes(0, key);
    if (!visit(key, value, document)) return;
    if (++visited == modifiers.limit) return;
  }
}

}  // namespace

void VisitMatches(Connection& db, const std::string& collection, const Query& query,
                  const QueryPlan& plan, const ItemVisitor& visit) {
  Scan(db, collection, plan, query.modifiers(), false,
       [&](const std::string& key, const std::string& value, const Json::Value&) {
         return visit(key, value);
       });
}

std::uint64_t CountMatches(Connection& db, const std::string& collection, const QueryPlan& plan) {
  if (plan.on_documents.empty()) {
    const QueryPlan ordered = SelectiveFirst(db, collection, plan);
    StatementUse count(db.Prepared(CountSql(plan.in_index.size())));
    BindConditions(*count, collection, ordered);
    return count->Step() ? static_cast<std::uint64_t>(count->ColumnInt64(0)) : 0;
  }
  std::uint64_t count = 0;
  Scan(db, collection, plan, QueryModifiers(), false,
       [&](const std::string&, const std::string&, const Json::Value&) {
         ++count;
         return true;
       });
  return count;
}

void CountMatchesBy(Connection& db, const std::string& collection, const QueryPlan& unordered,
                    const QueryModifiers& modifiers, ValueCounts& counts) {
  auto count_document = [&](const Json::Value& document) {
    if (const Json::Value* found = FindAtPath(document, modifiers.count_by_names)) {
      ++counts[ToStoredJson(*found)];
    }
  };
  if (!unordered.count_by_in_index || !unordered.on_documents.empty()) {
    Scan(db, collection, unordered, QueryModifiers(), true,
         [&](const std::string&, const std::string&, const Json::Value& document) {
           count_document(document);
           return true;
         });
    return;
  }
  const QueryPlan plan = SelectiveFirst(db, collection, unordered);
  const std::size_t conditions = plan.in_index.size();
  const int path_parameter = PathParameter(conditions);
  const std::string matched = conditions == 0
                                  ? std::string()
                                  : " AND s.key IN (SELECT m.key FROM member_index m WHERE " +
                                        MatchedEntries(conditions) + ")";
  bool unheld = false;
  {
    StatementUse select(
        db.Prepared("SELECT s.value, count(*) FROM member_index s WHERE s.coll=?1 AND s.path=?" +
                    std::to_string(path_parameter) + matched + " GROUP BY s.value"));
    BindConditions(*select, collection, plan);
    select->BindBlob(path_parameter, modifiers.count_by);
    while (select->Step()) {
      std::string value = select->ColumnBytes(0);
      if (value == kUnheldValue) {
        unheld = true;
      } else {
        counts[std::move(value)] += static_cast<std::uint64_t>(select->ColumnInt64(1));
      }
    }
  }
  if (!unheld) return;
  StatementUse select(db.Prepared(
      "SELECT i.value FROM member_index s JOIN items i ON i.coll=s.coll AND i.key=s.key "
      "WHERE s.coll=?1 AND s.path=?" +
      std::to_string(path_parameter) + " AND s.value=?" + std::to_string(path_parameter + 1) +
      matched));
  BindConditions(*select, collection, plan);
  select->BindBlob(path_parameter, modifiers.count_by).BindBlob(path_parameter + 1, kUnheldValue);
  std::string value;
  Json::Value document;
  while (select->Step()) {
    value.clear();
    select->AppendColumnBytes(0, value);
    if (sdswire::ParseJson(value, document)) count_document(document);
  }
}

}  // namespace dvksvc
