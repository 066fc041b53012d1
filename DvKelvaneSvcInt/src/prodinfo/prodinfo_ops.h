// The product-information operations on "_ProdInfo". They build no request: they call
// the generic and asset operations through db's table of virtual operations.
#ifndef DVKELVANESVCINT_PRODINFO_PRODINFO_OPS_H
#define DVKELVANESVCINT_PRODINFO_PRODINFO_OPS_H

#include <vector>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace prodinfo {

bool ListProductInfo(DvAppInfoDbV1& db, std::vector<ProductInfo>& infos);
bool AddProductInfo(DvAppInfoDbV1& db, const ProductInfo& info);
bool RemoveProductInfo(DvAppInfoDbV1& db, const ProductInfo& info);

}  // namespace prodinfo
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_PRODINFO_PRODINFO_OPS_H
