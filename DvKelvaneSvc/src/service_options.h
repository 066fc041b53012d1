// How the service was asked to run, from its command line.
#ifndef DVKELVANESVC_SERVICE_OPTIONS_H
#define DVKELVANESVC_SERVICE_OPTIONS_H

#include <string>
#include <vector>

#include "sdswire/endpoint.h"
#include "store/reply_limits.h"

namespace dvksvc {

struct ServiceOptions {
  std::string store_path;  // empty: DefaultStorePath()
  bool verbose = false;
  bool sync_full = false;
  std::string endpoint = sdswire::kEndpointName;  // a private one for tests
  std::size_t max_reply_bytes = kDefaultMaxReplyBytes;
  // Linux: who besides root and the service's own user may connect (names or numbers);
  // both empty: every local user.
  std::vector<std::string> allowed_users;
  std::vector<std::string> allowed_groups;
};

// Exit codes of a service that did not start: any failure; a store that a newer service
// wrote (left untouched); a store that fails its check at start.
constexpr int kExitFailed = 1;
constexpr int kExitNewerStore = 3;
constexpr int kExitDamagedStore = 4;

// Linux: $XDG_DATA_HOME/DvKelvane/store.db, or ~/.local/share/DvKelvane/store.db.
// Windows: the common application-data folder's DvKelvane\store.db.
std::string DefaultStorePath();

}  // namespace dvksvc

#endif  // DVKELVANESVC_SERVICE_OPTIONS_H
