// The --max-reply-bytes option, the same for every command that serves or installs.
#ifndef DVKELVANESVC_REPLY_LIMIT_OPTION_H
#define DVKELVANESVC_REPLY_LIMIT_OPTION_H

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

#include "store/reply_limits.h"

namespace dvksvc {

inline CLI::Option* AddMaxReplyBytesOption(CLI::App& command, std::size_t& max_reply_bytes) {
  return command
      .add_option("--max-reply-bytes", max_reply_bytes,
                  "the largest reply in bytes, and so the largest item stored (default: " +
                      std::to_string(kDefaultMaxReplyBytes) +
                      ", the most that a client reading once can take)")
      ->check(CLI::Range(kLeastMaxReplyBytes, kMostClientReads));
}

}  // namespace dvksvc

#endif  // DVKELVANESVC_REPLY_LIMIT_OPTION_H
