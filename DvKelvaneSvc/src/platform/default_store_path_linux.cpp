/*
 * Builds the per-user default store path. A relative or empty XDG_DATA_HOME is passed over for
 * HOME, and a missing HOME for the current directory.
 */
#include <cstdlib>
#include <string>

#include "service_options.h"

namespace dvksvc {

std::string DefaultStorePath() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : ".") + "/.local/share";
  }
  return base + "/DvKelvane/store.db";
}

}  // namespace dvksvc
