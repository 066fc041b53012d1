/*
 * Finds the program file that the service is registered to run. RegisteredServiceProgram reads the
 * command line from the registry, expands the environment names in it and only then lets
 * ProgramOfCommandLine cut out the path, so blanks and quotes that a value brings in are parsed
 * like the rest. A failure at any step gives nullopt.
 */
#include "link/service_program.h"

#include <cstddef>
#include <string>

#include "link/ascii_text.h"
#include "link/service_start.h"

namespace DRVL_SDS {
namespace link {
namespace {

// A command line is at most this long, in 16-bit units with the terminating zero.
constexpr std::size_t kCommandLineCapacity = 32768;

bool IsBlank(DvWChar c) { return c == u' ' || c == u'\t'; }

DvWChar AsciiLower(DvWChar c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

// Whether text holds ".exe" in any case at position.
bool ExeSuffixAt(const DvWString& text, std::size_t position) {
  static const char kSuffix[] = ".exe";
  // Keeps the four reads below inside text, since the caller tries positions up to the last unit.
  if (position + 4 > text.size()) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (AsciiLower(text[position + i]) != static_cast<DvWChar>(kSuffix[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<DvWString> ProgramOfCommandLine(const DvWString& command_line) {
  std::size_t start = 0;
  while (start < command_line.size() && IsBlank(command_line[start])) ++start;
  const DvWString kNtPrefix = AsciiText("\\??\\");
  // start is at most size() here, so compare cannot throw, even for a line of blanks only.
  if (command_line.compare(start, kNtPrefix.size(), kNtPrefix) == 0) start += kNtPrefix.size();

  DvWString program;
  if (start < command_line.size() && command_line[start] == u'"') {
    const std::size_t close = command_line.find(u'"', start + 1);
    if (close == DvWString::npos) return std::nullopt;
    program = command_line.substr(start + 1, close - start - 1);
  } else {
    std::size_t end = start;
    while (end < command_line.size() && !IsBlank(command_line[end])) ++end;
    // An unquoted path may hold spaces; it ends after the first ".exe" that ends a word.
    for (std::size_t i = start; i < command_line.size(); ++i) {
      const std::size_t after = i + 4;
      // For C:\My App\a.exe -x the match ends the path after a.exe, not at the blank after My. In
      // C:\a.exe.old\b.exe the first .exe is passed over because a dot follows it.
      if (ExeSuffixAt(command_line, i) &&
          (after == command_line.size() || IsBlank(command_line[after]))) {
        end = after;
        break;
      }
    }
    program = command_line.substr(start, end - start);
  }
  // Reached with an empty or blank line, or with a pair of quotes around nothing.
  if (program.empty()) return std::nullopt;
  return program;
}

std::optional<DvWString> RegisteredServiceProgram(platform::Platform& platform) {
  const DvWString key =
      AsciiText("SYSTEM\\CurrentControlSet\\Services\\") + AsciiText(kServiceName);
  DvWString command_line;
  if (platform.ReadMachineString(key, platform::kKeyRead, AsciiText("ImagePath"),
                                 kCommandLineCapacity, &command_line) != platform::kErrorSuccess) {
    return std::nullopt;
  }
  DvWString expanded;
  if (platform.ExpandEnvironmentText(command_line, &expanded) != platform::kErrorSuccess) {
    return std::nullopt;
  }
  return ProgramOfCommandLine(expanded);
}

}  // namespace link
}  // namespace DRVL_SDS
