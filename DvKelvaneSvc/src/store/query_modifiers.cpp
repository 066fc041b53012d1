/*
 * Reads one "$" member at a time into a QueryModifiers, then checks the finished set for modifiers
 * that exclude each other. ReadQueryModifier judges each value alone, so CheckQueryModifiers has
 * to run after the last member. Both report a refusal as kBadRequest with the modifier's name in
 * the message.
 */
#include "store/query_modifiers.h"

#include "store/member_path.h"

namespace dvksvc {
namespace {

Status Refused(const std::string& name, const std::string& why) {
  return Status::Error(ErrorCode::kBadRequest, "query modifier " + ShownPath(name) + " " + why);
}

// A JSON integer, not a number with a fraction or an exponent that happens to be whole:
// the store tells 1 from 1.0 everywhere else too.
bool IsIntegerType(const Json::Value& value) {
  return value.type() == Json::intValue || value.type() == Json::uintValue;
}

}  // namespace

Status ReadQueryModifier(const std::string& name, const Json::Value& value, QueryModifiers& out) {
  if (name == sdswire::kLimitModifier) {
    // The tests run in this order because asUInt64 throws on a negative number: -5 stops at
    // isUInt64. Zero is refused since a limit of 0 stands for no limit in QueryModifiers.
    if (!IsIntegerType(value) || !value.isUInt64() || value.asUInt64() == 0 ||
        value.asUInt64() > kMaxQueryLimit) {
      return Refused(name, "is not a whole number from 1 to " + std::to_string(kMaxQueryLimit));
    }
    out.limit = static_cast<std::size_t>(value.asUInt64());
    return Status::Ok();
  }
  if (name == sdswire::kAfterModifier) {
    if (!value.isString()) return Refused(name, "is not a key (a string)");
    // A flag of its own is needed because the empty string is accepted as a key.
    out.has_after = true;
    out.after = value.asString();
    return Status::Ok();
  }
  if (name == sdswire::kCountModifier) {
    if (!value.isBool() || !value.asBool()) return Refused(name, "is not true");
    out.count = true;
    return Status::Ok();
  }
  if (name == sdswire::kCountByModifier) {
    if (!value.isString()) return Refused(name, "is not a member path (a string)");
    out.count_by = value.asString();
    Status status = CheckPathMembers(out.count_by, ErrorCode::kBadRequest);
    if (!status.ok()) return status;
    // Set only after the path passes, so a refused path never switches on counting by value.
    out.has_count_by = true;
    out.count_by_names = SplitPath(out.count_by);
    return Status::Ok();
  }
  return Refused(name, "is not served (\"$limit\", \"$after\", \"$count\", \"$countBy\" are)");
}

Status CheckQueryModifiers(const QueryModifiers& modifiers) {
  const char* alone = modifiers.count          ? sdswire::kCountModifier
                      : modifiers.has_count_by ? sdswire::kCountByModifier
                                               : nullptr;
  if (alone == nullptr) return Status::Ok();
  const char* other = nullptr;
  if (modifiers.count && modifiers.has_count_by) other = sdswire::kCountByModifier;
  // A later match overwrites an earlier one, so "$count" with both "$limit" and "$after" is
  // reported as clashing with "$after". Without a count, "$limit" and "$after" may be combined.
  if (modifiers.limit != 0) other = sdswire::kLimitModifier;
  if (modifiers.has_after) other = sdswire::kAfterModifier;
  if (other == nullptr) return Status::Ok();
  return Status::Error(ErrorCode::kBadRequest, std::string("query modifier \"") + alone +
                                                   "\" cannot be combined with \"" + other + "\"");
}

}  // namespace dvksvc
