// The real storage service for tests of the manager: DvKelvaneSvc on a fresh store, on its
// default endpoint inside a network namespace private to the test process.
#ifndef DVKELVANE_TESTS_LIVE_SERVICE_H
#define DVKELVANE_TESTS_LIVE_SERVICE_H

#include <sys/types.h>

#include <string>

namespace dvkelvane_test {

// Moves this process (and so every child it starts) into a network namespace of its own,
// where the service's machine-wide endpoint name meets nobody else. As root directly,
// otherwise inside a user namespace of its own where the kernel allows one; false when
// neither could be done.
bool EnterPrivateNetwork();

// True when this build made the service binary.
bool HaveServiceBinary();

class LiveService {
 public:
  // Starts DvKelvaneSvc --store storePath, its output going to logPath.
  LiveService(const std::string& storePath, const std::string& logPath);
  // Stops the service (SIGTERM, then SIGKILL if it does not end) and waits for it.
  ~LiveService();
  LiveService(const LiveService&) = delete;
  LiveService& operator=(const LiveService&) = delete;

  // Waits until the endpoint accepts connections; false when the service ended or did not
  // listen within ten seconds.
  bool WaitUntilListening();

 private:
  pid_t pid_ = -1;
};

}  // namespace dvkelvane_test

#endif  // DVKELVANE_TESTS_LIVE_SERVICE_H
