// Hostile local users for tests and benchmarks of the service's limits (Linux, as root): a
// child process that drops to another uid and holds connections open against an endpoint
// in one of a few ways, until the object goes.
#ifndef DVK_TEST_ATTACKER_H
#define DVK_TEST_ATTACKER_H

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace dvk_test {

// The uid (and gid) that attackers run as by default: the one of "nobody".
constexpr uid_t kAttackerUid = 65534;

class Attacker {
 public:
  enum class Kind {
    // count connections that each send request and never read the reply.
    kUnreadReplies,
    // count connections that each send the first bytes bytes of a CREATE whose value is
    // never finished; each one sends again as soon as the service ends it.
    kUnfinishedRequests,
    // count connections that send nothing.
    kIdle,
  };
  struct Plan {
    Kind kind = Kind::kIdle;
    int count = 1;
    std::string request;    // kUnreadReplies
    std::size_t bytes = 0;  // kUnfinishedRequests
    uid_t uid = kAttackerUid;
  };

  // Starts the child; waits up to 120 s until it has set up its connections (all opened and
  // their bytes sent; for kUnfinishedRequests, the first round sent). ready() says whether
  // it got there. Raises its descriptor limit as needed, as root, before dropping to uid.
  Attacker(const std::string& endpoint, const Plan& plan);
  // Kills the child and waits for it.
  ~Attacker();
  Attacker(const Attacker&) = delete;
  Attacker& operator=(const Attacker&) = delete;

  bool ready() const { return ready_; }
  // Why not ready, when the child ended (2: it could not become uid; 4: no descriptors).
  const std::string& failure() const { return failure_; }
  // How many connections the child opened (it may stop short when the service refuses).
  int opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  int opened_ = 0;
  std::string failure_;
};

// Whether this process may start attackers (it runs as root). A test that needs them skips
// when not, but fails under CI=true, where it runs as root.
bool CanAttack(std::string* why_not);

// A field of /proc/PID/status in KiB ("VmHWM:", "VmRSS:"), or -1.
long ProcessStatusKiB(pid_t pid, const std::string& field);
// The processor time (user and system) that pid has used, in seconds, or -1.
double ProcessCpuSeconds(pid_t pid);

}  // namespace dvk_test

#endif  // DVK_TEST_ATTACKER_H
