// What the manager's web server needs from the operating system, one implementation per OS
// (ui_platform_posix.cpp, ui_platform_win32.cpp).
#ifndef DVKELVANE_UI_UI_PLATFORM_H
#define DVKELVANE_UI_UI_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace dvkelvane {
namespace ui {

// Fills out with count bytes from the system's cryptographic source. False when the source
// failed; out is then not to be used.
bool FillRandom(unsigned char* out, std::size_t count);

// bytes random bytes from FillRandom, as lower-case hex; empty when the source failed.
std::string RandomHex(std::size_t bytes);

// Options for the server's listening socket: the port is this process's alone, so that a
// second server can never bind it too and take a share of its connections.
void ClaimPortAlone(std::uintptr_t socket);

// Lets many connections wait to be accepted on the listening socket: the web library
// listens with a queue of five, and on Linux a connection past it waits a second for its
// SYN to be sent again. Called once the socket listens. (Windows keeps the first queue
// length of a socket; there a connection past it is refused at once.)
void LengthenListenQueue(std::uintptr_t socket);

// Makes a new folder, named prefix and random characters, in the temporary folder, that
// only this user can enter (mode 0700 on POSIX; on Windows the user's own temporary folder,
// whose access list admits the user alone). Returns its path in UTF-8, empty on failure.
std::string MakePrivateFolder(const std::string& prefix);

// Opens target (an address or a file's path in UTF-8) in the person's default browser
// (xdg-open on Linux, the shell on Windows), without waiting for it. False when that could not be
// started.
bool OpenInBrowser(const std::string& target);

// Runs onInterrupt once, on a thread of its own, when the process is asked to stop (SIGINT
// or SIGTERM; Ctrl+C or the console closing on Windows). Construct it before any other
// thread starts, so that those threads leave the signals to it.
class InterruptWatch {
 public:
  explicit InterruptWatch(std::function<void()> onInterrupt);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  struct State;
  State* state_;
};

}  // namespace ui
}  // namespace dvkelvane

#endif  // DVKELVANE_UI_UI_PLATFORM_H
