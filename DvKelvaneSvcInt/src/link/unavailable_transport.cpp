// A transport for builds without a service link: every exchange fails.
#include "link/transport.h"

namespace DRVL_SDS {
namespace link {
namespace {
class UnavailableTransport final : public Transport {
 public:
  bool Transact(const std::string&, std::string&) override { return false; }
};
}  // namespace

Transport& DefaultTransport() {
  static UnavailableTransport transport;
  return transport;
}

}  // namespace link
}  // namespace DRVL_SDS
