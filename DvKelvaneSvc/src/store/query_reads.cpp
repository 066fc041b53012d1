#include "store/query_reads.h"

#include <json/value.h>

#include "sdswire/json_read.h"
#include "store/member_index.h"
#include "store/member_path.h"
#include "store/stored_json.h"

namespace dvksvc {
namespace {

// SQL parameters: ?1 the collection, ?2/?3 the path and value of the first indexed
// condition, ?4/?5 of the second, and so on.
int PathParameter(std::size_t condition) { return static_cast<int>(2 + 2 * condition); }

// The keys that conditions conditions of the index match, as a subquery.
std::string IndexedKeys(std::size_t conditions) {
  std::string sql;
  for (std::size_t i = 0; i < conditions; ++i) {
    if (i != 0) sql += " INTERSECT ";
    sql += "SELECT key FROM member_index WHERE coll=?1 AND path=?" +
           std::to_string(PathParameter(i)) + " AND value=?" + std::to_string(PathParameter(i) + 1);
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
  if (conditions == 1) {
    // The index entries of one value come in key order: no sorting.
    return "SELECT i.key, i.value FROM member_index m JOIN items i "
           "ON i.coll=m.coll AND i.key=m.key "
           "WHERE m.coll=?1 AND m.path=?2 AND m.value=?3" +
           (after ? " AND m.key>" + after_parameter : "") + " ORDER BY m.key";
  }
  return "SELECT key, value FROM items WHERE coll=?1" +
         (after ? " AND key>" + after_parameter : std::string()) + " AND key IN (" +
         IndexedKeys(conditions) + ") ORDER BY key";
}

std::string CountSql(std::size_t conditions) {
  if (conditions == 0) return "SELECT count(*) FROM items WHERE coll=?1";
  if (conditions == 1) {
    return "SELECT count(*) FROM member_index WHERE coll=?1 AND path=?2 AND value=?3";
  }
  return "SELECT count(*) FROM (" + IndexedKeys(conditions) + ")";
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

// Visits the items that plan matches, each with its parsed document when parse is set (a
// value that does not parse holds no member and is left out then).
using DocumentVisitor = std::function<bool(const std::string& key, const std::string& value,
                                           const Json::Value& document)>;
void Scan(Connection& db, const std::string& collection, const QueryPlan& plan,
          const QueryModifiers& modifiers, bool parse, const DocumentVisitor& visit) {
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
    if (parse) {
      if (!sdswire::ParseJson(value, document)) continue;
      if (!HoldsAll(document, plan.on_documents)) continue;
    }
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
    StatementUse count(db.Prepared(CountSql(plan.in_index.size())));
    BindConditions(*count, collection, plan);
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

void CountMatchesBy(Connection& db, const std::string& collection, const QueryPlan& plan,
                    const QueryModifiers& modifiers, ValueCounts& counts) {
  auto count_document = [&](const Json::Value& document) {
    if (const Json::Value* found = FindAtPath(document, modifiers.count_by_names)) {
      ++counts[ToStoredJson(*found)];
    }
  };
  if (!plan.count_by_in_index || !plan.on_documents.empty()) {
    Scan(db, collection, plan, QueryModifiers(), true,
         [&](const std::string&, const std::string&, const Json::Value& document) {
           count_document(document);
           return true;
         });
    return;
  }
  const std::size_t conditions = plan.in_index.size();
  const int path_parameter = PathParameter(conditions);
  const std::string matched =
      conditions == 0 ? std::string() : " AND s.key IN (" + IndexedKeys(conditions) + ")";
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
