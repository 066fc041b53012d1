// The library's two exported functions.
#include <cstring>

#include "DvKelvaneSvcInt.h"
#include "handle/DvAppInfoDbImpl.h"

// The caller owns the returned handle and gives it back to ReleaseSecureDataStorageHandle, so that
// the library that allocated it also frees it.
extern "C" DVKELVANESVCINT_API DRVL_SDS::DvAppInfoDbV1* CreateSecureDataStorageHandle(
    const char* interfaceName) {
  DRVL_SDS::DvAppInfoDbV1* handle = new DRVL_SDS::DvAppInfoDbImpl();
  // Null is tested first because strcmp must not be given it.
  if (interfaceName == nullptr || std::strcmp(interfaceName, DRVL_SDS::kInterfaceName) != 0) {
    delete handle;
    return nullptr;
  }
  return handle;
}

extern "C" DVKELVANESVCINT_API void ReleaseSecureDataStorageHandle(
    DRVL_SDS::DvAppInfoDbV1* handle) {
  delete handle;  // null is ignored
}
