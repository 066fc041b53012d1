// The DLL loaded and unloaded at run time by a program that does not link it: the
// load-time work (logging off) is done on every load, and an unload leaves nothing behind
// that a later load would trip over.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "DvKelvaneSvcInt.h"
#include "dvk_test/temp_dir.h"

namespace {

using CreateFunction = DRVL_SDS::DvAppInfoDbV1* (*)(const char*);
using ReleaseFunction = void (*)(DRVL_SDS::DvAppInfoDbV1*);

// One load of the DLL, unloaded again at the end of its scope.
class LoadedLibrary {
 public:
  LoadedLibrary() : module_(LoadLibraryW(L"DvKelvaneSvcInt.dll")) {
    if (module_ == nullptr) return;
    create_ = reinterpret_cast<CreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "CreateSecureDataStorageHandle")));
    release_ = reinterpret_cast<ReleaseFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "ReleaseSecureDataStorageHandle")));
  }
  ~LoadedLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool ok() const { return module_ != nullptr && create_ != nullptr && release_ != nullptr; }
  HMODULE module() const { return module_; }

  // Runs operation on a new interface object, then releases it.
  template <typename Operation>
  void With(Operation operation) {
    DRVL_SDS::DvAppInfoDbV1* db = create_("DvAppInfoDbV1");
    ASSERT_NE(db, nullptr);
    operation(*db);
    release_(db);
  }

 private:
  HMODULE module_;
  CreateFunction create_ = nullptr;
  ReleaseFunction release_ = nullptr;
};

TEST(DynamicLoadE2E, ExportsNothingButTheTwoFunctions) {
  LoadedLibrary library;
  ASSERT_TRUE(library.ok());
  for (const char* name : {"DllMain", "_CreateSecureDataStorageHandle",
                           "CreateSecureDataStorageHandle@4", "DllMainCRTStartup"}) {
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library.module(), name)), nullptr) << name;
  }
}

TEST(DynamicLoadE2E, EveryLoadStartsWithLoggingOffAndUnloadsCleanly) {
  dvk_test::TempDir folder;
  const std::string log = folder.File("wire.log");
  {
    LoadedLibrary library;
    ASSERT_TRUE(library.ok());
    library.With([&](DRVL_SDS::DvAppInfoDbV1& db) {
      std::string client, service, guid;
      EXPECT_TRUE(db.GetVersion(client, service, guid));
      EXPECT_TRUE(db.SetLogFile(log));
    });
  }
  EXPECT_EQ(GetModuleHandleW(L"DvKelvaneSvcInt.dll"), nullptr);  // unloaded

  LoadedLibrary again;
  ASSERT_TRUE(again.ok());
  again.With([&](DRVL_SDS::DvAppInfoDbV1& db) {
    std::string client, service, guid;
    EXPECT_TRUE(db.GetVersion(client, service, guid));
  });
  EXPECT_FALSE(std::filesystem::exists(log));  // the path set before the unload is gone
}

}  // namespace
