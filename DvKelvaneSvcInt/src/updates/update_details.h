// The update-details listing of one product.
#ifndef DVKELVANESVCINT_UPDATES_UPDATE_DETAILS_H
#define DVKELVANESVCINT_UPDATES_UPDATE_DETAILS_H

#include <string>
#include <vector>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace updates {

bool GetUpdateDetails(DvAppInfoDbV1& db, const DvWChar* upiPart1, const DvWChar* upiPart2,
                      const DvWChar* upiPart3, const DvWChar* upiPart4, int includeFlags,
                      std::vector<UpdateDetail>& details);

// Reads one asset document into a record; a text that does not parse gives an empty one.
UpdateDetail ReadUpdateDetail(const std::string& documentJson);

// Converts text up to its first zero byte from UTF-8 to UTF-16.
DvWString Utf8ToUtf16(const std::string& text);

}  // namespace updates
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_UPDATES_UPDATE_DETAILS_H
