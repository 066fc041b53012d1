// Load and unload of the Windows DLL. At load: no per-thread notifications, and logging
// off. At unload by FreeLibrary: everything that the library kept between calls is freed,
// so that a process that loads and unloads it again and again does not grow.
#include <windows.h>

#include "link/pipe_transport.h"
#include "link/receive_buffer.h"
#include "link/wire_log.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    DRVL_SDS::link::ResetLogFilePath();
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // FreeLibrary: the caller has no exchange running. At process exit (reserved not null)
    // nothing is freed: other threads were ended wherever they stood, possibly inside an
    // exchange, and the process's memory goes with it. The log path is a static whose
    // destructor the runtime runs after this.
    DRVL_SDS::link::ReleaseIdleReceiveBuffers();
    DRVL_SDS::link::SetPipeNameForTesting("");  // frees the name that a test chose
  }
  return TRUE;
}
