// The file through which `DvKelvane ui` opens its page in the browser. A command line can be
// read by every local user (/proc/PID/cmdline), so the opener is given only the path of a
// file that only this user can read, in a folder that only this user can enter; the file
// sends the browser on to the page's address with its token.
#ifndef DVKELVANE_UI_LAUNCHER_FILE_H
#define DVKELVANE_UI_LAUNCHER_FILE_H

#include <string>

namespace dvkelvane {
namespace ui {

class LauncherFile {
 public:
  // Writes the file for address (which holds the token). path() is empty when the folder
  // or the file could not be made.
  explicit LauncherFile(const std::string& address);
  // Removes the file and its folder.
  ~LauncherFile();
  LauncherFile(const LauncherFile&) = delete;
  LauncherFile& operator=(const LauncherFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

// The file's text: an HTML page that goes on to address at once, and shows it as a link
// where the browser does not.
std::string LauncherPage(const std::string& address);

}  // namespace ui
}  // namespace dvkelvane

#endif  // DVKELVANE_UI_LAUNCHER_FILE_H
