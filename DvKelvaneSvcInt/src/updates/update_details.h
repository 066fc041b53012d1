// The update-details listing of one product.
#ifndef DVKELVANESVCINT_UPDATES_UPDATE_DETAILS_H
#define DVKELVANESVCINT_UPDATES_UPDATE_DETAILS_H

#include <string>
#include <vector>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace updates {

// Queries "_Asset" for the documents whose "upi" is the four parts (UTF-16, a null part
// empty) joined by "&" and encoded as UTF-8, and appends a record for each listed asset:
// type "5" only with bit value 1 of includeFlags, type "7" only with bit value 2, never in
// state "14" or "-1", and never with an empty id.
bool GetUpdateDetails(DvAppInfoDbV1& db, const DvWChar* upiPart1, const DvWChar* upiPart2,
                      const DvWChar* upiPart3, const DvWChar* upiPart4, int includeFlags,
                      std::vector<UpdateDetail>& details);

// Reads one asset document into a record; a text that does not parse gives an empty one.
UpdateDetail ReadUpdateDetail(const std::string& documentJson);

}  // namespace updates
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_UPDATES_UPDATE_DETAILS_H
