/*
 * Turns bytes from the system's random source into hex text, or gives an empty string when that
 * source fails.
 */
#include <vector>

#include "ui/ui_platform.h"

namespace dvkelvane {
namespace ui {

std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> random(bytes);
  if (!FillRandom(random.data(), random.size())) return "";
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes * 2);
  for (unsigned char byte : random) {
    // High four bits first: 0xa7 becomes "a7".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace ui
}  // namespace dvkelvane
