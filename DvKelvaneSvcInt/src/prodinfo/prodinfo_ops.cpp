// NOTE TO THE IMPLEMENTER (delete this line when you implement this file): before you change anything, read /work/briefs/common.md: it holds binding rules for this task (git worktree workflow, sources rule, tests rules).
#include "prodinfo/prodinfo_ops.h"

namespace DRVL_SDS {
namespace prodinfo {

bool ListProductInfo(DvAppInfoDbV1&, std::vector<ProductInfo>&) { return false; }
bool AddProductInfo(DvAppInfoDbV1&, const ProductInfo&) { return false; }
bool RemoveProductInfo(DvAppInfoDbV1&, const ProductInfo&) { return false; }

}  // namespace prodinfo
}  // namespace DRVL_SDS
