#include <shlobj.h>
#include <windows.h>

#include <string>

#include "platform/win32_text.h"
#include "service_options.h"

namespace dvksvc {

std::string DefaultStorePath() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(
          SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return "C:\\ProgramData\\DvKelvane\\store.db";
  }
  return Utf8FromWide(folder) + "\\DvKelvane\\store.db";
}

}  // namespace dvksvc
