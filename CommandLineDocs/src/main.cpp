// DvkCommandLineDocs PROGRAM FORMAT OUTPUT: writes the manual page ("man") or the bash or
// zsh completion ("bash", "zsh") of DvKelvane or DvKelvaneSvc, made from the same command
// line that the program parses.
#include <fstream>
#include <iostream>
#include <string>

#include "DvKelvaneSvcIntVersion.h"
#include "manager_app.h"
#include "manual_page.h"
#include "service_command_line.h"
#include "shell_completion.h"

namespace {

// The result is main's exit code: 0 when written, 1 when not; wrong arguments give 2 instead.
int Write(const std::string& path, const std::string& text) {
  // Binary mode keeps each newline a single byte on Windows too.
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows in
  // the check below.
  out.close();
  if (!out) {
    std::cerr << "DvkCommandLineDocs: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

std::string Render(const CLI::App& app, const std::string& format,
                   const dvk_docs::PageHeading& heading) {
  if (format == "man") return dvk_docs::ManualPage(app, heading);
  if (format == "bash") return dvk_docs::BashCompletion(app, heading.program);
  if (format == "zsh") return dvk_docs::ZshCompletion(app, heading.program);
  // An unknown format gives no text, which main takes as a failure.
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "Usage: DvkCommandLineDocs DvKelvane|DvKelvaneSvc man|bash|zsh OUTPUT\n";
    return 2;
  }
  const std::string program = argv[1];
  const std::string format = argv[2];
  // The blank and the version are joined as adjacent string literals, so the macro must expand to
  // one.
  const std::string source = program + " " DVKELVANESVCINT_VERSION;
  std::string text;
  if (program == "DvKelvane") {
    // Declared before app so that it is destroyed after it: the callbacks that SetAction installs
    // hold a reference to it. Nothing is parsed here, so they never run.
    dvkelvane::Invocation invocation;
    CLI::App app("", program);
    dvkelvane::DescribeCommandLine(app, invocation);
    text = Render(app, format, {program, 1, source, "User Commands", "\\fBDvKelvaneSvc\\fR(8)"});
  } else if (program == "DvKelvaneSvc") {
    dvksvc::ServiceOptions options;
    CLI::App app("", program);
    dvksvc::DescribeServiceCommandLine(app, options, dvksvc::kDefaultStorePathRule);
    text =
        Render(app, format, {program, 8, source, "System Administration", "\\fBDvKelvane\\fR(1)"});
  }
  // An unknown program ends here as well as an unknown format, before the output is opened, so an
  // existing file keeps its content.
  if (text.empty()) {
    std::cerr << "DvkCommandLineDocs: no " << format << " for " << program << "\n";
    return 2;
  }
  return Write(argv[3], text);
}
