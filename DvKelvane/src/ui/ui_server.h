// `DvKelvane ui`: the manager as a local web page. A web server bound to 127.0.0.1 serves
// the page built into the program and the JSON API under /api/ (api_routes.h), admitting
// only requests that pass the RequestGuard.
#ifndef DVKELVANE_UI_UI_SERVER_H
#define DVKELVANE_UI_UI_SERVER_H

#include <iosfwd>
#include <string>

namespace dvkelvane {
namespace ui {

struct UiOptions {
  int port = 0;         // 0: any free port
  bool open = true;     // open the page in the default browser (launcher_file.h)
  std::string logPath;  // the wire log (--log), empty for none
};

// Prints the address with its access token as the first line of out, then serves until the
// process is interrupted. Returns the manager's exit code: 0 after an interruption, 1 when
// the server could not listen or no token could be made.
int RunUiServer(const UiOptions& options, std::ostream& out, std::ostream& err);

}  // namespace ui
}  // namespace dvkelvane

#endif  // DVKELVANE_UI_UI_SERVER_H
