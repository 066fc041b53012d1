// A program for the shell-launch tests: writes its command line and its working folder, as
// two UTF-16 lines, to "launch-record.txt" in its working folder, then exits.
#include <windows.h>

#include <cstdio>

int main() {
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  std::FILE* record = _wfopen(L"launch-record.tmp", L"wb");
  if (record == nullptr) return 1;
  const wchar_t* command_line = GetCommandLineW();
  std::fwrite(command_line, sizeof(wchar_t), wcslen(command_line), record);
  std::fwrite(L"\n", sizeof(wchar_t), 1, record);
  std::fwrite(folder, sizeof(wchar_t), wcslen(folder), record);
  std::fwrite(L"\n", sizeof(wchar_t), 1, record);
  std::fclose(record);
  // Appears whole or not at all for a reader that polls for it.
  return MoveFileW(L"launch-record.tmp", L"launch-record.txt") ? 0 : 1;
}
