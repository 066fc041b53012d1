// `DvKelvane ui` as a running process for tests: started with its arguments, its first line
// (the page's address) read, then stopped as a person stops it, with SIGTERM.
#ifndef DVKELVANE_TESTS_UI_PROCESS_H
#define DVKELVANE_TESTS_UI_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace dvkelvane_test {

// Brings the loopback device of this network namespace up: a fresh namespace has it down,
// and the page is served on 127.0.0.1. False when that was refused.
bool BringLoopbackUp();

class UiProcess {
 public:
  // Runs DvKelvane with arguments (e.g. {"ui", "--no-open"}), with extra "NAME=VALUE"
  // entries in its environment.
  explicit UiProcess(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {});
  ~UiProcess();
  UiProcess(const UiProcess&) = delete;
  UiProcess& operator=(const UiProcess&) = delete;

  // The first line of standard output, without its line feed; empty when the process ended
  // or printed none within ten seconds.
  std::string FirstLine();

  // Sends SIGTERM, waits for the end and collects the rest of both outputs. Returns the exit
  // status, -1 when a signal ended it.
  int Stop();
  // Waits for a process that ends by itself.
  int Wait();

  const std::string& out() const { return out_; }  // all of standard output read so far
  const std::string& err() const { return err_; }

 private:
  void Drain(int timeoutMs);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  int exitCode_ = -1;
};

// The port and the token of an address http://127.0.0.1:PORT/#token=TOKEN; port 0 when it
// is not of that form.
struct UiAddress {
  int port = 0;
  std::string token;
};
UiAddress ParseUiAddress(const std::string& line);

}  // namespace dvkelvane_test

#endif  // DVKELVANE_TESTS_UI_PROCESS_H
