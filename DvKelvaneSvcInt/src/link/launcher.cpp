#include "link/launcher.h"

namespace DRVL_SDS {
namespace link {

bool LaunchManager(const DvWChar*) { return false; }

}  // namespace link
}  // namespace DRVL_SDS
