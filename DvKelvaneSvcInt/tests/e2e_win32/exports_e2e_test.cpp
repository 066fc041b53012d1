// The DLL as callers meet it: found by name at run time, and bound at link time.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace dvk_e2e {
namespace {

TEST(ExportsE2E, RunTimeAndLinkTimeBindingReachTheSameFunctions) {
  const LibraryExports& library = Library();
  EXPECT_EQ(library.module, GetModuleHandleW(L"DvKelvaneSvcInt.dll"));
  // This program also links the import library; both ways must lead to the same code.
  EXPECT_EQ(reinterpret_cast<void*>(library.create),
            reinterpret_cast<void*>(&CreateSecureDataStorageHandle));
  EXPECT_EQ(reinterpret_cast<void*>(library.release),
            reinterpret_cast<void*>(&ReleaseSecureDataStorageHandle));

  DRVL_SDS::DvAppInfoDbV1* linked = CreateSecureDataStorageHandle("DvAppInfoDbV1");
  ASSERT_NE(linked, nullptr);
  ReleaseSecureDataStorageHandle(linked);
  EXPECT_EQ(library.create("DvAppInfoDbV1 "), nullptr);
  EXPECT_EQ(library.create("dvappinfodbv1"), nullptr);
  library.release(nullptr);
}

}  // namespace
}  // namespace dvk_e2e
