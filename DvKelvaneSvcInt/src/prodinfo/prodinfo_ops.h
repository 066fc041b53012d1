// The product-information operations on "_ProdInfo". They build no request: they call
// the generic and asset operations through db's table of virtual operations.
#ifndef DVKELVANESVCINT_PRODINFO_PRODINFO_OPS_H
#define DVKELVANESVCINT_PRODINFO_PRODINFO_OPS_H

#include <vector>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace prodinfo {

// Appends a record for every item whose first "_UPIValue" element holds exactly three "&";
// other items are skipped.
bool ListProductInfo(DvAppInfoDbV1& db, std::vector<ProductInfo>& infos);
// Stores the record under upiPart1&upiPart2&upiPart3. Refuses, sending nothing, a record with
// an empty part or a part holding a double quote or a backslash.
bool AddProductInfo(DvAppInfoDbV1& db, const ProductInfo& info);
// Deletes the record, then removes each asset of type "5" whose "upi" is the record's key or
// begins with the key and "&". The result is the record's deletion alone.
bool RemoveProductInfo(DvAppInfoDbV1& db, const ProductInfo& info);

}  // namespace prodinfo
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PRODINFO_PRODINFO_OPS_H
