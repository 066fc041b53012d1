// DvKelvaneSvc.exe: install, uninstall, run in the console, or serve as the Windows service
// (the command that the service manager runs).
#include <windows.h>
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "DvKelvaneSvcIntVersion.h"
#include "platform/win32_service.h"
#include "reply_limit_option.h"
#include "service_options.h"
#include "textcodec/utf16.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  // CLI11 reads UTF-8 narrow strings here, so each UTF-16 argument is converted before parsing.
  for (int i = 0; i < argc; ++i) arguments.push_back(textcodec::Utf16ToUtf8(argv[i]));
  std::vector<const char*> pointers;
  // The pointers are taken in a second loop, once arguments has stopped growing: a push_back that
  // reallocates would move the strings and could leave earlier c_str() pointers dangling.
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());

  CLI::App app{"DvKelvaneSvc: the SDS-V1 storage service for Windows"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "DvKelvaneSvc " DVKELVANESVCINT_VERSION);
  dvksvc::ServiceOptions options;
  const std::string store_help =
      "the store's database file (default: " + dvksvc::DefaultStorePath() + ")";
  // Shared by install, run and service, so that the three accept the same serving options. All
  // write into the one options object, which is unambiguous because a command line names a single
  // subcommand.
  auto add_serving_options = [&](CLI::App* command) {
    command->add_option("--store", options.store_path, store_help);
    command->add_flag("--verbose", options.verbose,
                      "log one line per request, and the count of connections that sent none");
    command->add_flag("--sync-full", options.sync_full,
                      "make every answered write survive a loss of power, not only a crash");
    dvksvc::AddMaxReplyBytesOption(*command, options.max_reply_bytes);
  };
  CLI::App* install = app.add_subcommand("install", "register the service (demand start)");
  add_serving_options(install);
  CLI::App* uninstall = app.add_subcommand("uninstall", "stop and remove the service");
  CLI::App* run = app.add_subcommand("run", "serve in this console until Ctrl+C");
  add_serving_options(run);
  run->add_option("--endpoint", options.endpoint, "the pipe name after \\\\.\\pipe\\");
  CLI::App* service = app.add_subcommand("service", "");  // started by the service manager
  // An empty group name keeps this subcommand out of the help text, while it still parses.
  service->group("");
  add_serving_options(service);
  // The macro returns from wmain by itself on a bad command line, and also after --help or
  // --version, so the dispatch below sees only a complete parse.
  CLI11_PARSE(app, static_cast<int>(pointers.size()), pointers.data());

  if (install->parsed()) return dvksvc::InstallService(options);
  if (uninstall->parsed()) return dvksvc::UninstallService();
  if (run->parsed()) return dvksvc::RunInConsole(options);
  if (service->parsed()) return dvksvc::RunAsService(options);
  // Not reached in practice, since require_subcommand(1) makes a parse without a subcommand fail.
  return 1;
}
