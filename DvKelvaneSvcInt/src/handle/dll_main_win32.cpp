// Load-time work of the Windows DLL: no per-thread notifications, and logging off.
#include <windows.h>

#include "link/wire_log.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    DRVL_SDS::link::ResetLogFilePath();
  }
  return TRUE;
}
