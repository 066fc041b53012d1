#include <winsock2.h>
// winsock2.h before windows.h, which would bring the older winsock.h; the others build on
// their types.
#include <bcrypt.h>
#include <shellapi.h>
#include <windows.h>

#include <mutex>
#include <vector>

#include "textcodec/utf16.h"
#include "ui/ui_platform.h"

namespace dvkelvane {
namespace ui {

bool FillRandom(unsigned char* out, std::size_t count) {
  return BCRYPT_SUCCESS(
      BCryptGenRandom(nullptr, out, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

void ClaimPortAlone(std::uintptr_t socket) {
  // Without it, another program could bind the same port with SO_REUSEADDR.
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof yes);
}

void LengthenListenQueue(std::uintptr_t socket) {
  // Succeeds and changes nothing on a socket that listens already, as the contract says.
  listen(static_cast<SOCKET>(socket), SOMAXCONN);
}

std::string MakePrivateFolder(const std::string& prefix) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return "";
  const std::string name = prefix + RandomHex(8);
  const textcodec::Utf16String wideName = textcodec::Utf8ToUtf16(name);
  const std::wstring folder =
      std::wstring(temp, length) + std::wstring(wideName.begin(), wideName.end());
  // A new folder (never one that exists) inherits the access list of the user's own
  // temporary folder.
  if (!CreateDirectoryW(folder.c_str(), nullptr)) return "";
  const textcodec::Utf16String wide(folder.begin(), folder.end());
  return textcodec::Utf16ToUtf8(wide);
}

bool OpenInBrowser(const std::string& target) {
  const textcodec::Utf16String wide = textcodec::Utf8ToUtf16(target);
  const std::wstring wideTarget(wide.begin(), wide.end());
  // ShellExecuteW reports success with a value above 32.
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", wideTarget.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

namespace {

// The console calls its control handler without a context, so the one watch lives here.
std::mutex gWatchMutex;
std::function<void()> gOnInterrupt;

BOOL WINAPI OnConsoleControl(DWORD) {
  std::function<void()> onInterrupt;
  {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    onInterrupt.swap(gOnInterrupt);
  }
  if (onInterrupt) onInterrupt();
  return TRUE;
}

}  // namespace

struct InterruptWatch::State {};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : state_(new State) {
  {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    gOnInterrupt = std::move(onInterrupt);
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    gOnInterrupt = nullptr;
  }
  delete state_;
}

}  // namespace ui
}  // namespace dvkelvane
