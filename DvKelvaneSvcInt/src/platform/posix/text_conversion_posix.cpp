/*
 * The whole text is converted in memory before anything is measured or copied, so a measuring call
 * costs as much as the writing call after it.
 */
#include <climits>
#include <cstddef>

#include "platform/text_conversion.h"
#include "textcodec/utf16.h"

namespace DRVL_SDS {
namespace platform {

int ConvertUtf8ToUtf16(const char* text, DvWChar* out, int outUnits) {
  if (text == nullptr || outUnits < 0) return 0;
  const textcodec::Utf16String converted = textcodec::Utf8ToUtf16(text);
  const std::size_t count = converted.size() + 1;  // the terminating zero too
  if (count > static_cast<std::size_t>(INT_MAX)) return 0;
  if (out == nullptr || outUnits == 0) return static_cast<int>(count);
  // Refused before the copy: "ab" needs 3 units, so outUnits 2 returns 0.
  if (count > static_cast<std::size_t>(outUnits)) return 0;
  converted.copy(out, converted.size());
  out[converted.size()] = 0;
  return static_cast<int>(count);
}

}  // namespace platform
}  // namespace DRVL_SDS
