// The DLL as callers meet it: found by name at run time, and bound at link time; and the
// version resources of the installed binaries.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

// "MAJOR.MINOR" of the file version in file's VERSIONINFO resource; empty when it has none.
std::string FileVersionOf(const std::wstring& file) {
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &unused);
  if (size == 0) return "";
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return "";
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
      length < sizeof *info || info->dwSignature != VS_FFI_SIGNATURE) {
    return "";
  }
  if (info->dwFileVersionMS != info->dwProductVersionMS) return "file and product differ";
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS));
}

TEST(ExportsE2E, InstalledBinariesCarryTheVersionThatTheLibraryReports) {
  std::string client, service, guid;
  NewHandle()->GetVersion(client, service, guid);
  ASSERT_EQ(client, "1.0");
  wchar_t dll[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameW(Library().module, dll, MAX_PATH), 0u);
  const std::optional<std::wstring> installed = RecordedLocation();
  ASSERT_TRUE(installed.has_value());
  for (const std::wstring& file :
       {std::wstring(dll), *installed + L"\\DvKelvaneSvcInt.dll",
        *installed + L"\\DvKelvaneSvc.exe", *installed + L"\\DvKelvane.exe"}) {
    EXPECT_EQ(FileVersionOf(file), client) << std::string(file.begin(), file.end());
  }
}

}  // namespace
}  // namespace dvk_e2e
