#include <windows.h>

#include "platform/text_conversion.h"

namespace DRVL_SDS {
namespace platform {

int ConvertUtf8ToUtf16(const char* text, DvWChar* out, int outUnits) {
  if (text == nullptr || outUnits < 0) return 0;
  // Flags 0: ill-formed input becomes U+FFFD instead of failing the call.
  return MultiByteToWideChar(CP_UTF8, 0, text, -1, out, out != nullptr ? outUnits : 0);
}

}  // namespace platform
}  // namespace DRVL_SDS
