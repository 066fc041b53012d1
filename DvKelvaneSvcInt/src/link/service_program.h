// The storage service's program file as the service manager has it registered.
#ifndef DVKELVANESVCINT_LINK_SERVICE_PROGRAM_H
#define DVKELVANESVCINT_LINK_SERVICE_PROGRAM_H

#include <optional>

#include "DvKelvaneSvcInt.h"
#include "platform/platform.h"

namespace DRVL_SDS {
namespace link {

// The program path at the start of a service's command line, as the service manager reads
// it: white space before it is skipped and a leading "\??\" dropped; a path in double
// quotes is the text between them; an unquoted one ends at the first ".exe" (any case)
// that white space or the end follows, or else at the first white space. Nothing when the
// line holds no path or its quote is not closed.
std::optional<DvWString> ProgramOfCommandLine(const DvWString& command_line);

// The program of the service kServiceName: its command line (the value ImagePath of
// SYSTEM\CurrentControlSet\Services\<name> under HKEY_LOCAL_MACHINE, read on every call),
// with the environment's values put in, cut to its program path. Nothing when the service
// is not registered or its command line cannot be read; the service manager is not asked.
std::optional<DvWString> RegisteredServiceProgram(platform::Platform& platform);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_SERVICE_PROGRAM_H
