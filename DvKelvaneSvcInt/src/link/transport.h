// The seam between the request exchange and whatever carries its texts to the service.
#ifndef DVKELVANESVCINT_LINK_TRANSPORT_H
#define DVKELVANESVCINT_LINK_TRANSPORT_H

#include <string>

namespace DRVL_SDS {
namespace link {

class Transport {
 public:
  virtual ~Transport() = default;
  // Carries request to the service and appends the reply text to reply. Returns true when
  // the whole request was sent; the reply may then still be empty or cut. Must be safe to
  // call from several threads at once.
  virtual bool Transact(const std::string& request, std::string& reply) = 0;
};

// The transport that every exchange uses: the service's own unless a test installed another.
Transport& CurrentTransport();

// Makes transport (or, for null, the service's own) the one every exchange uses, and
// returns the one used before. For tests: not to be called while exchanges run.
Transport* SetTransportForTesting(Transport* transport);

// The service's own transport, built by the platform's link code.
Transport& DefaultTransport();

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_TRANSPORT_H
