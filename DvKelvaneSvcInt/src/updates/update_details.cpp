// NOTE TO THE IMPLEMENTER (delete this line when you implement this file): before you change anything, read /work/briefs/common.md: it holds binding rules for this task (git worktree workflow, sources rule, tests rules).
#include "updates/update_details.h"

namespace DRVL_SDS {
namespace updates {

bool GetUpdateDetails(DvAppInfoDbV1&, const DvWChar*, const DvWChar*, const DvWChar*,
                      const DvWChar*, int, std::vector<UpdateDetail>&) {
  return false;
}
UpdateDetail ReadUpdateDetail(const std::string&) { return UpdateDetail(); }
DvWString Utf8ToUtf16(const std::string&) { return DvWString(); }

}  // namespace updates
}  // namespace DRVL_SDS
