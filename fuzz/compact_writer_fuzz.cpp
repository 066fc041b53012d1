// The compact writer against a reparse: whatever JsonCpp reads from the input, both forms
// of the writer give JSON that reads back, with no zero byte; the escaped form keeps every
// string whole, and writing the reparsed value again gives the same text. (The request
// form's cut at a zero byte can make two member names one, so it is only compared where no
// zero byte occurs.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// True when b is what a reparse of a's escaped form must give: the same structure, member
// names, strings, booleans and 32-bit integers; other numbers as numbers.
bool SameAsWritten(const Json::Value& a, const Json::Value& b) {
  std::vector<std::pair<const Json::Value*, const Json::Value*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->isNumeric() || y->isNumeric()) {
      if (!x->isNumeric() || !y->isNumeric()) return false;
      if ((x->isInt() || x->isUInt()) && x->asInt64() != y->asInt64()) return false;
      continue;
    }
    if (x->type() != y->type()) return false;
    if (x->isArray() || x->isObject()) {
      if (x->size() != y->size()) return false;
      if (x->isObject() && x->getMemberNames() != y->getMemberNames()) return false;
      for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j)
        pending.emplace_back(&*i, &*j);
    } else if (!(*x == *y)) {
      return false;
    }
  }
  return true;
}

void CheckForm(const Json::Value& value, sdswire::ZeroByte zero, bool idempotent) {
  const std::string text = sdswire::ToCompactJson(value, zero);
  Check(!text.empty() && text.find('\0') == std::string::npos);
  Json::Value reparsed;
  Check(sdswire::ParseJson(text, reparsed));
  Check(!idempotent || sdswire::ToCompactJson(reparsed, zero) == text);
  std::string appended = "x";
  sdswire::AppendCompactJson(value, appended, zero);
  Check(appended.compare(1, std::string::npos, text) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json::Value value;
  if (!sdswire::ParseJson(std::string(reinterpret_cast<const char*>(data), size), value)) {
    return 0;
  }
  const std::string escaped = sdswire::ToCompactJson(value, sdswire::ZeroByte::kEscaped);
  CheckForm(value, sdswire::ZeroByte::kEscaped, true);
  CheckForm(value, sdswire::ZeroByte::kEndsString, escaped.find("u0000") == std::string::npos);
  Json::Value reparsed;
  Check(sdswire::ParseJson(escaped, reparsed));
  Check(SameAsWritten(value, reparsed));
  return 0;
}
