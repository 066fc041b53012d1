/*
 * Cuts the text of a wire log into exchanges, parses each request that got a reply as JSON and
 * compares it with the pattern. The reply lines of a match go to LastReplyIn, and OwnReplyIn picks
 * one among the replies. No state is kept between calls; OwnReply adds only the reading of the log
 * from an offset.
 */
#include "operations/own_exchange.h"

#include <vector>

#include "json_text.h"

namespace dvkelvane {
namespace operations {
namespace {

const char kRequestPrefix[] = "SDK S:";
const char kReplyPrefix[] = "SDK R:";
// Both prefixes are six characters long, so one length serves StartsAt for either.
constexpr std::size_t kPrefixLength = sizeof(kRequestPrefix) - 1;

struct LoggedExchange {
  std::string request;
  std::string reply_lines;  // "SDK R:" and the reply, as LastReplyIn reads it
};

// at must not lie beyond the end of text, or compare raises; a last line shorter than the prefix
// just compares unequal.
bool StartsAt(const std::string& text, std::size_t at, const char* prefix) {
  return text.compare(at, kPrefixLength, prefix) == 0;
}

// The log's exchanges in order; a request whose reply line is missing has none.
std::vector<LoggedExchange> Exchanges(const std::string& text) {
  std::vector<LoggedExchange> exchanges;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // end lies behind the line break, so lines keep theirs and at moves on even over an empty
    // line.
    end = end == std::string::npos ? text.size() : end + 1;
    // A line that starts neither prefix continues the reply before it.
    if (StartsAt(text, at, kRequestPrefix)) {
      exchanges.push_back({text.substr(at + kPrefixLength, end - at - kPrefixLength), ""});
    } else if (!exchanges.empty()) {
      // Lines between a request and its reply are dropped, since reply_lines is still empty there.
      if (StartsAt(text, at, kReplyPrefix) || !exchanges.back().reply_lines.empty()) {
        exchanges.back().reply_lines.append(text, at, end - at);
      }
    }
    at = end;
  }
  return exchanges;
}

bool MemberIs(const Json::Value& request, const char* name, const std::string& expected) {
  if (expected.empty()) return true;
  // The items of "_UPDATE" arrive here unchecked, and a lookup by name in a number or a text would
  // raise.
  if (!request.isObject()) return false;
  const Json::Value& member = request[name];
  return member.isString() && member.asString() == expected;
}

bool Matches(const std::string& request_text, const RequestPattern& pattern) {
  Json::Value request;
  if (!ParseDocument(request_text, request) || !request.isObject()) return false;
  if (!MemberIs(request, "_COMMAND", pattern.command) ||
      !MemberIs(request, "_COLLECTION", pattern.collection) ||
      !MemberIs(request, "_KEY", pattern.key)) {
    return false;
  }
  // A request without "_QUERY" yields null here, which differs from the pattern's value.
  if (!pattern.query.isNull() && request["_QUERY"] != pattern.query) return false;
  if (pattern.update_items.empty()) return true;
  const Json::Value& items = request["_UPDATE"];
  if (!items.isArray() || items.size() != pattern.update_items.size()) return false;
  for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
    if (!MemberIs(items[i], "_COLLECTION", pattern.update_items[i].first) ||
        !MemberIs(items[i], "_KEY", pattern.update_items[i].second)) {
      return false;
    }
  }
  return true;
}

}  // namespace

LastReply OwnReplyIn(const std::string& log_text, const RequestPattern& pattern) {
  LastReply found;
  bool have = false;
  for (const LoggedExchange& exchange : Exchanges(log_text)) {
    if (exchange.reply_lines.empty() || !Matches(exchange.request, pattern)) continue;
    LastReply reply = LastReplyIn(exchange.reply_lines);
    // The first match is taken as it is. After it, a success replaces only a success: failed then
    // succeeded keeps the failure, while two failures keep the later one.
    if (!have || reply.outcome != ReplyOutcome::kSucceeded ||
        found.outcome == ReplyOutcome::kSucceeded) {
      found = reply;
      have = true;
    }
  }
  return found;
}

LastReply OwnReply(const std::string& path, std::uint64_t offset, const RequestPattern& pattern) {
  return OwnReplyIn(WireLogSince(path, offset), pattern);
}

}  // namespace operations
}  // namespace dvkelvane
