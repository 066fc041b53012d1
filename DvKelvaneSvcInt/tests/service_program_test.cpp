// The program path in a service's command line, as the service manager would run it.
#include "link/service_program.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scripted_platform.h"

namespace dvk_test {
namespace {

using DRVL_SDS::link::ProgramOfCommandLine;

TEST(ServiceProgramTest, TheProgramIsTheQuotedPathOrTheUnquotedOneUpToItsSuffix) {
  const std::optional<std::string> none;
  const struct {
    const char* command_line;
    std::optional<std::string> program;
  } cases[] = {
      {R"("C:\Program Files (x86)\Dv\bin\DvKelvaneSvc.exe" service --store "D:\s.db")",
       R"(C:\Program Files (x86)\Dv\bin\DvKelvaneSvc.exe)"},
      {R"(  "C:\a b\svc.exe")", R"(C:\a b\svc.exe)"},
      {R"(C:\dir\svc.exe service)", R"(C:\dir\svc.exe)"},
      {R"(C:\Program Files\Dv\svc.EXE service --verbose)", R"(C:\Program Files\Dv\svc.EXE)"},
      {R"(C:\Program Files\Dv\svc.exe)", R"(C:\Program Files\Dv\svc.exe)"},
      {R"(C:\dir\svc.exe.bak run)", R"(C:\dir\svc.exe.bak)"},  // no ".exe" ends a word
      {R"(\??\C:\dir\svc.exe service)", R"(C:\dir\svc.exe)"},
      {"C:\\dir\\svc.exe\tservice", R"(C:\dir\svc.exe)"},
      {R"("C:\dir\svc.exe service)", none},  // the quote is never closed
      {R"("" service)", none},
      {"   ", none},
      {"", none},
  };
  for (const auto& c : cases) {
    const std::optional<DRVL_SDS::DvWString> program =
        ProgramOfCommandLine(ScriptedPlatform::Wide(c.command_line));
    // Narrowed only when there is a program, so an absent one compares as none and cannot pass for
    // an empty string.
    EXPECT_EQ(program ? std::optional<std::string>(Narrow(*program)) : none, c.program)
        << c.command_line;
  }
}

}  // namespace
}  // namespace dvk_test
