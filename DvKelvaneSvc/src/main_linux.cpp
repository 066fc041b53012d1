// DvKelvaneSvc on Linux: serves SDS-V1 on an abstract Unix socket, in the foreground, until
// SIGTERM or SIGINT.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "DvKelvaneSvcIntVersion.h"
#include "platform/unix_listener.h"
#include "platform/unix_peer_access.h"
#include "protocol/request_handler.h"
#include "server/service_log.h"
#include "server/unix_server.h"
#include "service_command_line.h"
#include "service_options.h"
#include "store/item_store.h"
#include "store/store_schema.h"

namespace {

int Run(const dvksvc::ServiceOptions& options) {
  // Each arena of glibc's allocator reserves 64 MiB of address space, and it makes up to
  // eight per processor as threads allocate at once: under a limit of the address space
  // the reservations ran out long before memory did, and even a reply of a hundred bytes
  // could not be had. Four arenas, behind each thread's own cache, serve these threads.
  mallopt(M_ARENA_MAX, 4);
  dvksvc::ServiceLog log(stderr, options.verbose);
  // Signals are taken by sigwait below; every thread started from here on blocks them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // An idle connection costs a descriptor: take as many as the hard limit allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  dvksvc::PeerAccess access;
  const dvksvc::Status limited = access.Limit(options.allowed_users, options.allowed_groups);
  if (!limited.ok()) {
    log.Error(limited.message);
    return dvksvc::kExitFailed;
  }

  const std::string store_path =
      options.store_path.empty() ? dvksvc::DefaultStorePath() : options.store_path;
  std::unique_ptr<dvksvc::ItemStore> store;
  try {
    const std::filesystem::path parent = std::filesystem::path(store_path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    store = std::make_unique<dvksvc::ItemStore>(
        dvksvc::StoreOptions{store_path, options.sync_full, options.max_reply_bytes,
                             [&log](const std::string& fault) { log.Error(fault); }});
  } catch (const dvksvc::StoreRefused& e) {
    log.Error(std::string("not started: ") + e.what());
    return e.reason() == dvksvc::StoreRefused::Reason::kNewerSchema ? dvksvc::kExitNewerStore
                                                                    : dvksvc::kExitDamagedStore;
  } catch (const std::exception& e) {
    log.Error(std::string("cannot open the store: ") + e.what());
    return dvksvc::kExitFailed;
  }

  std::string where = "socket handed over by systemd";
  int listener = -1;
  dvksvc::Status listening = dvksvc::TakeActivatedSocket(listener);
  if (listening.ok() && listener < 0) {
    listening = dvksvc::ListenAbstract(options.endpoint, listener);
    where = "@" + options.endpoint;
  }
  if (!listening.ok()) {
    log.Error(listening.message);
    return dvksvc::kExitFailed;
  }

  dvksvc::RequestHandler handler(*store, DVKELVANESVCINT_VERSION);
  const std::string who = access.Describe();
  dvksvc::ServeLimits limits;
  limits.max_reply_bytes = options.max_reply_bytes;
  // A quarter of the descriptors for one user: it takes four users to reach the limit,
  // where the reserve descriptor turns the next clients away.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    limits.max_peer_connections = std::max<std::size_t>(16, files.rlim_cur / 4);
  }
  dvksvc::UnixServer server(listener, handler, log, std::move(access), limits);
  const dvksvc::Status started = server.Start();
  if (!started.ok()) {
    log.Error(started.message);
    return dvksvc::kExitFailed;
  }
  log.Info("started " DVKELVANESVCINT_VERSION " on " + where + ", store " + store_path + " (" +
           store->guid() + (options.sync_full ? ", synchronous full" : "") + "), open to " + who);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  log.Info(std::string("stopping on ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM"));
  server.Stop();
  store.reset();
  log.Info("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app;
  dvksvc::ServiceOptions options;
  dvksvc::DescribeServiceCommandLine(app, options, dvksvc::DefaultStorePath());
  CLI11_PARSE(app, argc, argv);
  return Run(options);
}
