// One interface object from the exported factory, released through the exported function
// when it goes.
#ifndef DVK_TEST_HANDLE_H
#define DVK_TEST_HANDLE_H

#include <memory>

#include "DvKelvaneSvcInt.h"

namespace dvk_test {

struct HandleDeleter {
  void operator()(DRVL_SDS::DvAppInfoDbV1* handle) const { ReleaseSecureDataStorageHandle(handle); }
};
using Handle = std::unique_ptr<DRVL_SDS::DvAppInfoDbV1, HandleDeleter>;

inline Handle NewHandle() { return Handle(CreateSecureDataStorageHandle("DvAppInfoDbV1")); }

}  // namespace dvk_test

#endif  // DVK_TEST_HANDLE_H
