#include "prodinfo/prodinfo_ops.h"

namespace DRVL_SDS {
namespace prodinfo {

bool ListProductInfo(DvAppInfoDbV1&, std::vector<ProductInfo>&) { return false; }
bool AddProductInfo(DvAppInfoDbV1&, const ProductInfo&) { return false; }
bool RemoveProductInfo(DvAppInfoDbV1&, const ProductInfo&) { return false; }

}  // namespace prodinfo
}  // namespace DRVL_SDS
