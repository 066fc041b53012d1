#include "ui/launcher_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "ui/ui_platform.h"

namespace dvkelvane {
namespace ui {

std::string LauncherPage(const std::string& address) {
  // The address is ours (digits, hex and fixed text): nothing in it needs escaping.
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0;url=" +
         address +
         "\">\n<title>DvKelvane</title></head>\n"
         "<body><p><a href=\"" +
         address + "\">Open the page of DvKelvane ui</a></p></body></html>\n";
}

LauncherFile::LauncherFile(const std::string& address)
    : folder_(MakePrivateFolder("dvkelvane-ui-")) {
  if (folder_.empty()) return;
  // The folder is this user's alone already; the file is made so as well.
  const std::filesystem::path path = std::filesystem::u8path(folder_) / "open.html";
  std::ofstream file(path, std::ios::binary);
  file << LauncherPage(address);
  file.close();
  std::error_code ec;
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace, ec);
  if (file) path_ = path.u8string();
}

LauncherFile::~LauncherFile() {
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(std::filesystem::u8path(folder_), ec);
}

}  // namespace ui
}  // namespace dvkelvane
