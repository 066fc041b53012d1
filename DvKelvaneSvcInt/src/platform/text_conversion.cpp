#include "platform/text_conversion.h"

#include "textcodec/utf16.h"

namespace DRVL_SDS {
namespace platform {

DvWString Utf8ToUtf16(std::string_view text) {
  const std::string terminated(text.substr(0, text.find('\0')));
  // First the length, terminating zero counted, then the conversion itself.
  const int units = ConvertUtf8ToUtf16(terminated.c_str(), nullptr, 0);
  if (units <= 1) return DvWString();
  DvWString converted(static_cast<std::size_t>(units), DvWChar());
  ConvertUtf8ToUtf16(terminated.c_str(), &converted[0], units);
  converted.resize(static_cast<std::size_t>(units) - 1);  // the terminating zero
  return converted;
}

void AppendUtf16AsUtf8(const DvWChar* text, std::string& out) {
  if (text == nullptr) return;
  out += textcodec::Utf16ToUtf8(text);
}

}  // namespace platform
}  // namespace DRVL_SDS
