// Starts the manager application from its recorded installation folder.
#ifndef DVKELVANESVCINT_LINK_LAUNCHER_H
#define DVKELVANESVCINT_LINK_LAUNCHER_H

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace link {

// True when the executable was found and its launch was requested.
bool LaunchManager(const DvWChar* parameters);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_LAUNCHER_H
