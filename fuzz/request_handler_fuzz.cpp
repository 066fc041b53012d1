// The service's request handler over a store in memory (a temporary folder on tmpfs), fed
// any bytes as one request: every reply is one compact JSON object with a string "_ERROR",
// no zero byte, within the reply limit, and nested no deeper than the library reads.
#include <json/value.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "protocol/request_handler.h"
#include "sdswire/json_read.h"
#include "store/item_store.h"
#include "store/reply_limits.h"
#include "store/request_limits.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string folder;

void RemoveStore() {
  for (const char* name : {"/store.db", "/store.db-wal", "/store.db-shm"}) {
    unlink((folder + name).c_str());
  }
  rmdir(folder.c_str());
}

dvksvc::RequestHandler& Handler() {
  static std::unique_ptr<dvksvc::ItemStore> store;
  static std::unique_ptr<dvksvc::RequestHandler> handler;
  if (handler == nullptr) {
    char pattern[] = "/dev/shm/dvk-fuzz-XXXXXX";
    char tmp_pattern[] = "/tmp/dvk-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) made = mkdtemp(tmp_pattern);
    Check(made != nullptr);
    folder = made;
    std::atexit(RemoveStore);
    store = std::make_unique<dvksvc::ItemStore>(dvksvc::StoreOptions{folder + "/store.db"});
    handler = std::make_unique<dvksvc::RequestHandler>(*store, "1.0");
  }
  return *handler;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply =
      Handler().Handle(std::string(reinterpret_cast<const char*>(data), size));
  Check(!reply.empty() && reply.size() <= dvksvc::kDefaultMaxReplyBytes);
  Check(reply.find('\0') == std::string::npos);
  // The reply frame and a projection add at most five levels around an item's value.
  Check(!sdswire::NestsDeeperThan(reply, dvksvc::kMaxNesting + 5));
  Json::Value parsed;
  Check(sdswire::ParseJson(reply, parsed) && parsed.isObject());
  Check(sdswire::Member(parsed, "_ERROR").isString());
  return 0;
}
