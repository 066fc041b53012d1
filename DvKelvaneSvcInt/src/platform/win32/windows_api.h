// The Windows headers as the Win32 platform files use them. Include this instead of
// <windows.h>: it drops the A/W macros that would rename the platform interface's own
// OpenService and StartService, and the code calls the W functions by their full names.
#ifndef DVKELVANESVCINT_PLATFORM_WIN32_WINDOWS_API_H
#define DVKELVANESVCINT_PLATFORM_WIN32_WINDOWS_API_H

#include <windows.h>
// windows.h first.
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
#include <shlwapi.h>

#undef OpenService
#undef StartService

#endif  // DVKELVANESVCINT_PLATFORM_WIN32_WINDOWS_API_H
