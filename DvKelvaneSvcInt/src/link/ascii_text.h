// 16-bit texts from ASCII literals, the same on every platform.
#ifndef DVKELVANESVCINT_LINK_ASCII_TEXT_H
#define DVKELVANESVCINT_LINK_ASCII_TEXT_H

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace link {

// ascii must hold 7-bit characters only.
inline DvWString AsciiText(const char* ascii) {
  DvWString text;
  for (; *ascii != '\0'; ++ascii) text.push_back(static_cast<DvWChar>(*ascii));
  return text;
}

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_ASCII_TEXT_H
