// UTF-16 texts of the update-details listing: the way out to UTF-8.
#ifndef DVKELVANESVCINT_UPDATES_UTF16_TEXT_H
#define DVKELVANESVCINT_UPDATES_UTF16_TEXT_H

#include <string>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace updates {

// Appends the zero-terminated UTF-16 text as UTF-8 to out; a null text appends nothing.
// A surrogate pair gives its character; an unpaired surrogate gives U+FFFD.
void AppendUtf16AsUtf8(const DvWChar* text, std::string& out);

}  // namespace updates
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_UPDATES_UTF16_TEXT_H
