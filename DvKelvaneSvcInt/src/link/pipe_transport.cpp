#include "link/pipe_transport.h"

#include "link/pipe_client.h"
#include "link/transport.h"
#include "platform/platform.h"
#include "sdswire/endpoint.h"

namespace DRVL_SDS {
namespace link {
namespace {

std::string& PipeName() {
  static std::string* name = new std::string(sdswire::kPipeName);  // outlives exchanges
  return *name;                                                    // of static destructors
}

class PipeTransport final : public Transport {
 public:
  bool Transact(const std::string& request, std::string& reply) override {
    return PipeTransact(platform::DefaultPlatform(), PipeName(), request, reply);
  }
};

}  // namespace

void SetPipeNameForTesting(const std::string& pipe_name) {
  PipeName() = pipe_name.empty() ? std::string(sdswire::kPipeName) : pipe_name;
}

Transport& DefaultTransport() {
  static PipeTransport* transport = new PipeTransport();
  return *transport;
}

}  // namespace link
}  // namespace DRVL_SDS
