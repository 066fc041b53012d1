// The real DvKelvaneSvc binary for tests (Linux): started on an endpoint with a store of the
// test's choosing, waited for until it answers, and killed when the object goes, also when
// the test failed or crashed.
#ifndef DVK_TEST_SERVICE_PROCESS_H
#define DVK_TEST_SERVICE_PROCESS_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace dvk_test {

// True when this build made the service binary.
bool HaveServiceBinary();

// A new abstract socket name that no other test (or running service) uses.
std::string PrivateEndpoint(const std::string& purpose = "svc");

class ServiceProcess {
 public:
  // Starts the service with --store store_path --endpoint endpoint and extra arguments; its
  // output goes to log_path. With handed_listener set, hands that listening socket over the
  // way systemd socket activation does (descriptor 3, LISTEN_FDS, LISTEN_PID) and waits on
  // serves_on instead of endpoint. With descriptor_limit set, the service may open that many
  // descriptors at most (soft and hard limit, as prlimit would start it). Waits until it
  // answers VERSION (see serving()).
  ServiceProcess(const std::string& store_path, const std::string& endpoint,
                 const std::string& log_path, const std::vector<std::string>& extra = {},
                 int handed_listener = -1, const std::string& serves_on = "",
                 long descriptor_limit = 0);
  // Kills the process if it still runs.
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // True when the service answered VERSION with success after it started.
  bool serving() const { return serving_; }
  pid_t pid() const { return pid_; }
  // The wait status of a service that ended before it served, else -1.
  int exit_status() const { return exit_status_; }
  // Sends signal and waits for the process; returns its wait status.
  int StopWith(int signal);

 private:
  pid_t pid_ = -1;
  bool serving_ = false;
  int exit_status_ = -1;
};

// The service on its default endpoint, with the store folder/store.db and its output in
// folder/service.log: for tests of programs that know no other endpoint, run inside
// EnterPrivateNetwork(). See serving() for whether it answers.
std::unique_ptr<ServiceProcess> StartOnDefaultEndpoint(const std::string& folder);

// One exchange over a new connection to the abstract socket endpoint: writes request, and
// reads until the service closes. Returns the bytes read; sets *write_failed when the
// write failed because the service had stopped reading.
// With end_request set, the write side is shut after the request, as a client that is done.
std::string RawExchange(const std::string& endpoint, const std::string& request,
                        bool end_request = false, bool* write_failed = nullptr,
                        int timeout_seconds = 30);

// A socket connected to the abstract socket endpoint whose reads and writes wait
// timeout_seconds at most, or -1.
int Connect(const std::string& endpoint, int timeout_seconds);

// Reads from fd until the peer closes (or a read fails or times out); returns the bytes.
std::string ReadToEnd(int fd);

// A socket listening on the abstract name with room for backlog connections, or -1.
int ListenOn(const std::string& endpoint, int backlog = 64);

}  // namespace dvk_test

#endif  // DVK_TEST_SERVICE_PROCESS_H
