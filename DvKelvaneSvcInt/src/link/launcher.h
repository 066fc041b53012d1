// Starts the manager application from its recorded installation folder.
#ifndef DVKELVANESVCINT_LINK_LAUNCHER_H
#define DVKELVANESVCINT_LINK_LAUNCHER_H

#include "DvKelvaneSvcInt.h"
#include "platform/platform.h"

namespace DRVL_SDS {
namespace link {

// Where the manager's installer records its installation folder: the value kLocationValue
// of the key kInstallKey under HKEY_LOCAL_MACHINE, in the 32-bit view of the registry.
extern const char* const kInstallKey;
extern const char* const kLocationValue;
// The manager's program, in the installation folder.
extern const char* const kManagerProgram;

// Asks the shell to start the manager with parameters (null: none) and the installation
// folder as its working folder, without waiting for it. True when the executable was found
// and its launch was requested, whatever became of the launch; false when the folder is
// not recorded, does not fit a path buffer, lacks the executable, or when parameters hold
// 260 units or more (more than a path buffer holds).
bool LaunchManager(platform::Platform& platform, const DvWChar* parameters);

// The same on the platform of the build.
bool LaunchManager(const DvWChar* parameters);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_LAUNCHER_H
