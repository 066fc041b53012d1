// The DLL loaded and unloaded at run time by a program that does not link it: the
// load-time work (logging off) is done on every load, an unload leaves nothing behind that
// a later load would trip over or that would make the process grow, and an exception that
// the DLL raises reaches this program's catch.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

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

// The committed private memory of this process: the sum of the regions that VirtualQuery
// reports as MEM_PRIVATE and MEM_COMMIT (Wine leaves GetProcessMemoryInfo's PrivateUsage
// at 0).
std::size_t CommittedPrivateBytes() {
  std::size_t total = 0;
  const char* address = nullptr;
  MEMORY_BASIC_INFORMATION region;
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;  // wrapped around the top of the address space
    address = next;
  }
  return total;
}

// One cycle as a plug-in host makes it: load, one exchange, unload.
void LoadExchangeUnload() {
  LoadedLibrary library;
  ASSERT_TRUE(library.ok());
  library.With([](DRVL_SDS::DvAppInfoDbV1& db) {
    std::string client, service, guid;
    EXPECT_TRUE(db.GetVersion(client, service, guid));
  });
}

TEST(DynamicLoadE2E, HundredLoadExchangeUnloadCyclesDoNotGrowTheProcess) {
  constexpr int kCycles = 100;
  constexpr std::size_t kAllowance = std::size_t{1} << 20;
  LoadExchangeUnload();
  const std::size_t after_first = CommittedPrivateBytes();
  for (int cycle = 1; cycle < kCycles && !HasFailure(); ++cycle) LoadExchangeUnload();
  const std::size_t after_last = CommittedPrivateBytes();
  std::cout << "committed private memory after the first cycle: " << after_first
            << " bytes, after the last: " << after_last << " bytes" << std::endl;
  EXPECT_LE(after_last, after_first + kAllowance);
}

TEST(DynamicLoadE2E, ConversionErrorReachesTheLoadingProgramWhichGoesOn) {
  const std::string key = "e2e-throws-dynamic&7";
  LoadedLibrary library;
  ASSERT_TRUE(library.ok());
  library.With([&](DRVL_SDS::DvAppInfoDbV1& db) {
    db.DeleteItem("_Asset", key);  // left over from an earlier run, if any
    ASSERT_TRUE(
        db.CreateItem("_Asset", key, R"({"id":7,"type":"e2e-throws-dynamic","state":"1"})"));
    std::string caught;
    std::vector<DRVL_SDS::AssetInfo> assets;
    try {
      db.ListAssets(assets, "e2e-throws-dynamic", "");
    } catch (const std::runtime_error& error) {
      caught = error.what();
    }
    EXPECT_EQ(caught, "Type is not convertible to string");
    EXPECT_TRUE(db.DeleteItem("_Asset", key));
    std::string client, service, guid;
    EXPECT_TRUE(db.GetVersion(client, service, guid));
  });
}

}  // namespace
