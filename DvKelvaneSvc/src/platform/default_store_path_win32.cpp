/*
 * Puts the default store in the application data folder common to all users, with a fixed path
 * when the shell cannot name that folder.
 */
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "service_options.h"
#include "textcodec/utf16.h"

namespace dvksvc {

std::string DefaultStorePath() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(
          SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return "C:\\ProgramData\\DvKelvane\\store.db";
  }
  return textcodec::Utf16ToUtf8(folder) + "\\DvKelvane\\store.db";
}

}  // namespace dvksvc
