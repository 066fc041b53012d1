/*
 * Reads the manager's folder from the registry, joins the program's file name to it and asks the
 * shell to start the result. Each step feeds the next, and the first that fails ends the call
 * before anything is launched.
 */
#include "link/launcher.h"

#include <optional>

#include "link/ascii_text.h"

namespace DRVL_SDS {
namespace link {

const char* const kInstallKey = "SOFTWARE\\Dravolin\\Dravolin Kelvane";
const char* const kLocationValue = "Location";
const char* const kManagerProgram = "DvKelvane";

bool LaunchManager(platform::Platform& platform, const DvWChar* parameters) {
  // Null parameters stay absent in the launch request, while an empty text is passed on as a
  // present, empty one.
  std::optional<DvWString> parameter_text;
  if (parameters != nullptr) {
    parameter_text.emplace(parameters);
    if (parameter_text->size() >= platform::kMaxPath) return false;
  }
  DvWString folder;
  // Without kKeyWow64_32Key a 64-bit process would look in the 64-bit view and miss a value
  // recorded in the 32-bit one.
  if (platform.ReadMachineString(
          AsciiText(kInstallKey), platform::kKeyRead | platform::kKeyWow64_32Key,
          AsciiText(kLocationValue), platform::kMaxPath, &folder) != platform::kErrorSuccess) {
    return false;
  }
  DvWString executable;
  if (!platform.JoinPath(folder, platform.ExecutableFileName(AsciiText(kManagerProgram)),
                         platform::kMaxPath, &executable)) {
    return false;
  }
  // Tested beforehand because the launch's own outcome is ignored below: a missing program would
  // otherwise be answered with true.
  if (!platform.FileExists(executable)) return false;

  platform::LaunchRequest request;
  request.mask = platform::kSeeMaskFlagNoUi;
  request.file = executable;
  request.parameters = std::move(parameter_text);
  request.directory = folder;
  request.show = platform::kSwShowDefault;
  platform.ShellLaunch(request);  // its outcome does not change the answer
  return true;
}

bool LaunchManager(const DvWChar* parameters) {
  return LaunchManager(platform::DefaultPlatform(), parameters);
}

}  // namespace link
}  // namespace DRVL_SDS
