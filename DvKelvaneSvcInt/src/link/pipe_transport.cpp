#include "link/pipe_transport.h"

#include "link/pipe_client.h"
#include "link/transport.h"
#include "platform/no_destructor.h"
#include "platform/platform.h"
#include "sdswire/endpoint.h"

namespace DRVL_SDS {
namespace link {
namespace {

// The pipe that a test chose; null for the service's own. Owned here, freed when a test
// resets it and when the library is unloaded.
std::string* g_pipe_name_for_testing = nullptr;

std::string PipeName() {
  return g_pipe_name_for_testing != nullptr ? *g_pipe_name_for_testing
                                            : std::string(sdswire::kPipeName);
}

class PipeTransport final : public Transport {
 public:
  bool Transact(const std::string& request, std::string& reply) override {
    return PipeTransact(platform::DefaultPlatform(), PipeName(), request, reply);
  }
};

}  // namespace

void SetPipeNameForTesting(const std::string& pipe_name) {
  delete g_pipe_name_for_testing;
  g_pipe_name_for_testing = pipe_name.empty() ? nullptr : new std::string(pipe_name);
}

Transport& DefaultTransport() {
  static NoDestructor<PipeTransport> transport;  // exchanges may outlive static destruction
  return *transport.get();
}

}  // namespace link
}  // namespace DRVL_SDS
