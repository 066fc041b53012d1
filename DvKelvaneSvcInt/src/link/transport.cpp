/*
 * Picks the transport for exchanges: an installed one, or else DefaultTransport.
 */
#include "link/transport.h"

namespace DRVL_SDS {
namespace link {
namespace {
// Not owned: the installed object must outlive its use.
Transport* g_test_transport = nullptr;
}  // namespace

Transport& CurrentTransport() {
  return g_test_transport != nullptr ? *g_test_transport : DefaultTransport();
}

Transport* SetTransportForTesting(Transport* transport) {
  Transport* previous = g_test_transport;
  g_test_transport = transport;
  return previous;
}

}  // namespace link
}  // namespace DRVL_SDS
