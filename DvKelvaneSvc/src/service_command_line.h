// The service's command line on Linux: its options, help and exit codes, which the program
// parses and its manual page is made from.
#ifndef DVKELVANESVC_SERVICE_COMMAND_LINE_H
#define DVKELVANESVC_SERVICE_COMMAND_LINE_H

#include <CLI/CLI.hpp>

#include <string>

#include "DvKelvaneSvcIntVersion.h"
#include "reply_limit_option.h"
#include "service_options.h"

namespace dvksvc {

// Where the store is when --store is not given, as the rule reads (DefaultStorePath() is
// its value for the user at hand).
constexpr char kDefaultStorePathRule[] =
    "$XDG_DATA_HOME/DvKelvane/store.db, or ~/.local/share/DvKelvane/store.db";

// default_store: the store's default path as the help shows it.
inline void DescribeServiceCommandLine(CLI::App& app, ServiceOptions& options,
                                       const std::string& default_store) {
  app.description(
      "DvKelvaneSvc: the SDS-V1 storage service, in the foreground.\n"
      "Serves the items of its store to the local clients of the library DvKelvaneSvcInt on "
      "an abstract Unix socket, or on the socket that systemd hands over, until SIGTERM or "
      "SIGINT.");
  app.add_option("--store", options.store_path,
                 "the store's database file (default: " + default_store + ")")
      ->type_name("FILE");
  app.add_flag("--verbose", options.verbose,
               "log one line per request, and the count of connections that sent none");
  app.add_flag("--sync-full", options.sync_full,
               "make every answered write survive a loss of power, not only a crash");
  AddMaxReplyBytesOption(app, options.max_reply_bytes)->type_name("N");
  app.add_option("--endpoint", options.endpoint,
                 "the abstract socket name to listen on (default: the service's own)")
      ->type_name("NAME");
  app.set_version_flag("--version", "DvKelvaneSvc " DVKELVANESVCINT_VERSION);
  app.add_option("--allow-user", options.allowed_users,
                 "limit access to root, the service's own user and this user (name or number; "
                 "may be given more than once)")
      ->type_name("USER");
  app.add_option("--allow-group", options.allowed_groups,
                 "limit access likewise to the members of this group (may be given more than "
                 "once)")
      ->type_name("GROUP");
  app.footer("Exit codes: 0 stopped on SIGTERM or SIGINT, " + std::to_string(kExitFailed) +
             " not started (the log on standard error says why), " +
             std::to_string(kExitNewerStore) +
             " the store was written by a newer service (it is left untouched), " +
             std::to_string(kExitDamagedStore) + " the store fails its check at the start.");
}

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVICE_COMMAND_LINE_H
