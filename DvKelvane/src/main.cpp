// DvKelvane: the command-line manager of the storage service DvKelvaneSvc.
#include <iostream>
#include <string>
#include <vector>

#include "manager_app.h"

#if defined(_WIN32)
#include <windows.h>

#include "textcodec/utf16.h"

// Windows hands over the command line in UTF-16; the manager works in UTF-8, and so does
// the console it prints to.
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(textcodec::Utf16ToUtf8(argv[i]));
  // LaunchManager starts the manager without parameters where a person expects a window:
  // the page in the browser.
  if (arguments.empty()) arguments.push_back("ui");
  return dvkelvane::RunManager(arguments, std::cin, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return dvkelvane::RunManager(arguments, std::cin, std::cout, std::cerr);
}
#endif
