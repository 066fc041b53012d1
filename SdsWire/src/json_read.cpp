#include "sdswire/json_read.h"

#include <json/reader.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sdswire {

const char* const kNotConvertibleToString = "Type is not convertible to string";

bool ParseJson(const std::string& text, Json::Value& root) {
  root = Json::Value();
  Json::Reader reader;
  bool ok = false;
  try {
    ok = reader.parse(text, root, true);
  } catch (const Json::Exception&) {
    ok = false;  // nesting beyond the reader's stack limit
  }
  if (!ok) root = Json::Value();
  return ok;
}

bool NestsDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    switch (text[i]) {
      case '"': {
        // A string ends at a quote after an even run of backslashes: each backslash takes
        // the byte after it, as the reader's does.
        const std::size_t start = i + 1;
        for (;;) {
          const void* quote = std::memchr(text.data() + i + 1, '"', n - i - 1);
          if (quote == nullptr) return false;
          i = static_cast<const char*>(quote) - text.data();
          std::size_t backslashes = 0;
          while (i - backslashes > start && text[i - backslashes - 1] == '\\') ++backslashes;
          if (backslashes % 2 == 0) break;
        }
        if (depth == 0) return false;
        break;
      }
      case '/':
        if (i + 1 < n && text[i + 1] == '*') {
          const std::size_t close = text.find("*/", i + 2);
          if (close == std::string_view::npos) return false;
          i = close + 1;
        } else if (i + 1 < n && text[i + 1] == '/') {
          while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
        }
        break;  // a lone slash ends the reader's parse; counting on errs on the safe side
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0 && --depth == 0) return false;
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;
      default:
        if (depth == 0) return false;  // a number or literal at the top
        break;
    }
  }
  return false;
}

namespace {

// True when the arrays and objects of root nest deeper than limit; walked without
// recursion.
bool TreeNestsDeeperThan(const Json::Value& root, std::size_t limit) {
  std::vector<std::pair<const Json::Value*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (!value->isArray() && !value->isObject()) continue;
    if (depth + 1 > limit) return true;
    for (const Json::Value& inner : *value) pending.emplace_back(&inner, depth + 1);
  }
  return false;
}

}  // namespace

ParseOutcome ParseJsonNestedAtMost(const std::string& text, std::size_t max_nesting,
                                   Json::Value& root) {
  if (NestsDeeperThan(text, max_nesting)) {
    root = Json::Value();
    return ParseOutcome::kTooDeep;
  }
  if (!ParseJson(text, root)) return ParseOutcome::kNotJson;
  // The count above keeps the reader's recursion short; the tree decides, since the
  // reader's recovery from a malformed comment can read on where the count stopped.
  if (TreeNestsDeeperThan(root, max_nesting)) {
    root = Json::Value();
    return ParseOutcome::kTooDeep;
  }
  return ParseOutcome::kParsed;
}

const Json::Value& Member(const Json::Value& value, const char* name) {
  static const Json::Value kNull;
  if (!value.isObject()) return kNull;
  const Json::Value* found = value.find(name, name + std::char_traits<char>::length(name));
  return found != nullptr ? *found : kNull;
}

std::string ReadText(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return std::string();
    case Json::booleanValue:
      return value.asBool() ? "true" : "false";
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      return std::string(begin, end);
    }
    default:
      throw std::runtime_error(kNotConvertibleToString);
  }
}

}  // namespace sdswire
