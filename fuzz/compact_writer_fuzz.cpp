// The compact writer against a reparse: whatever JsonCpp reads from the input, both forms
// of the writer give JSON that reads back, with no zero byte, and the escaped form keeps
// what the form promises: the structure, member names, strings, booleans and 32-bit
// integers whole, and every other number (reals, and integers past 32 bits, which are
// written as reals) to sixteen significant digits. A real written, read back and written
// again may differ in its last digit ("%#.16g" keeps sixteen digits, and the double nearest
// to them may not round to the same sixteen), so the text is compared again only where no
// real is written. (The request form's cut at a zero byte can make two member names one,
// so it is only compared where no zero byte occurs.) A text that the compact scan takes as
// written must be the writer's own text for what it reads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdswire/compact_json.h"
#include "sdswire/compact_scan.h"
#include "sdswire/json_read.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// True for the numbers that the compact form writes as integers: those held in 32 bits,
// signed or unsigned.
bool WrittenWhole(const Json::Value& number) {
  if (number.type() == Json::intValue) {
    const Json::Int64 v = number.asInt64();
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::uint32_t>::max();
  }
  return number.type() == Json::uintValue &&
         number.asUInt64() <= std::numeric_limits<std::uint32_t>::max();
}

// True when read is what a text of written rounded to sixteen significant digits reads
// back as: within half a unit of the sixteenth digit, plus the rounding of the read to the
// nearest double (together less than 1e-15 of the value).
bool WithinSixteenDigits(double written, double read) {
  return written == read || std::fabs(written - read) <= 1e-15 * std::fabs(written);
}

bool HoldsRealInText(const Json::Value& root) {
  std::vector<const Json::Value*> pending{&root};
  while (!pending.empty()) {
    const Json::Value* value = pending.back();
    pending.pop_back();
    if (value->isNumeric() && !WrittenWhole(*value)) return true;
    if (value->isArray() || value->isObject()) {
      for (const Json::Value& inner : *value) pending.push_back(&inner);
    }
  }
  return false;
}

// True when b is what a reparse of a's escaped form must give.
bool SameAsWritten(const Json::Value& a, const Json::Value& b) {
  std::vector<std::pair<const Json::Value*, const Json::Value*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->isNumeric() || y->isNumeric()) {
      if (!x->isNumeric() || !y->isNumeric()) return false;
      if (WrittenWhole(*x)) {
        if (!WrittenWhole(*y) || x->asInt64() != y->asInt64()) return false;
      } else if (!WithinSixteenDigits(x->asDouble(), y->asDouble())) {
        return false;
      }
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

// Writes value in one form; when comparable, writes what that reads back as again and
// checks the second text: the same where no real is written, the same value otherwise.
void CheckForm(const Json::Value& value, sdswire::ZeroByte zero, bool comparable) {
  const std::string text = sdswire::ToCompactJson(value, zero);
  Check(!text.empty() && text.find('\0') == std::string::npos);
  Json::Value reparsed;
  Check(sdswire::ParseJson(text, reparsed));
  if (comparable) {
    const std::string again = sdswire::ToCompactJson(reparsed, zero);
    if (!HoldsRealInText(value)) {
      Check(again == text);
    } else {
      Json::Value reparsed_again;
      Check(sdswire::ParseJson(again, reparsed_again));
      Check(SameAsWritten(reparsed, reparsed_again));
    }
  }
  std::string appended = "x";
  sdswire::AppendCompactJson(value, appended, zero);
  Check(appended.compare(1, std::string::npos, text) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Json::Value value;
  const bool parsed = sdswire::ParseJson(input, value);
  // The scan takes a text as written only when writing what it reads gives it back.
  if (sdswire::IsWrittenCompact(input)) Check(parsed && sdswire::ToCompactJson(value) == input);
  // Members set in the text are what setting them in the parse and writing it gives.
  static const std::string_view kNames[] = {"id", "state", "type"};
  static const std::string_view kTexts[] = {"i\"d", "", "5"};
  std::string set;
  if (sdswire::WriteWithStringMembers(input, kNames, kTexts, 3, set)) {
    Check(parsed && value.isObject());
    Json::Value expected = value;
    for (int i = 0; i < 3; ++i) expected[std::string(kNames[i])] = std::string(kTexts[i]);
    Check(sdswire::ToCompactJson(expected) == set);
  }
  if (!parsed) return 0;
  const std::string escaped = sdswire::ToCompactJson(value, sdswire::ZeroByte::kEscaped);
  CheckForm(value, sdswire::ZeroByte::kEscaped, true);
  CheckForm(value, sdswire::ZeroByte::kEndsString, escaped.find("u0000") == std::string::npos);
  Json::Value reparsed;
  Check(sdswire::ParseJson(escaped, reparsed));
  Check(SameAsWritten(value, reparsed));
  return 0;
}
