// The frame scanner and the nesting limit on any bytes: the scanner's verdict does not
// depend on how the bytes arrive, and a text is never parsed under a nesting limit below
// the depth of what JsonCpp's reader builds from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdswire/json_frame.h"
#include "sdswire/json_read.h"

namespace {

using Scanner = sdswire::JsonFrameScanner;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The verdict and end after feeding text in pieces of the given size, then finishing.
std::pair<Scanner::Status, std::size_t> Scan(std::string_view text, std::size_t piece) {
  Scanner scanner;
  for (std::size_t at = 0; at < text.size(); at += piece) scanner.Feed(text.substr(at, piece));
  const Scanner::Status status = scanner.Finish();
  return {status, status == Scanner::Status::kComplete ? scanner.value_end() : 0};
}

// How deep the arrays and objects of value nest, counted without recursion.
std::size_t Nesting(const Json::Value& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json::Value*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (!value->isArray() && !value->isObject()) continue;
    if (depth + 1 > deepest) deepest = depth + 1;
    for (const Json::Value& inner : *value) pending.emplace_back(&inner, depth + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto whole = Scan(text, size == 0 ? 1 : size);
  Check(whole.second <= size);
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, size / 2 + 1}) {
    Check(Scan(text, piece) == whole);
  }

  Json::Value value;
  if (sdswire::ParseJson(std::string(text), value)) {
    const std::size_t nesting = Nesting(value);
    Json::Value limited;
    Check(nesting == 0 || sdswire::ParseJsonNestedAtMost(std::string(text), nesting - 1, limited) ==
                              sdswire::ParseOutcome::kTooDeep);
  }
  return 0;
}
