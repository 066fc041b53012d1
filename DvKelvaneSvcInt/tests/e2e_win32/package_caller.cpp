// A caller built apart from the library, from the Windows package alone, the way its
// INSTALL.txt says: the public header, the import library, and the DLL with its runtime
// DLLs beside the program at run time. It stores an asset whose "id" is a number, catches
// the std::runtime_error that ListAssets raises on reading it, and goes on. Prints what it
// saw; exits 0 only when every step did what it should.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "DvKelvaneSvcInt.h"

namespace {

int g_failures = 0;

void Check(bool ok, const char* step) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", step);
  if (!ok) ++g_failures;
}

}  // namespace

int main() {
  DRVL_SDS::DvAppInfoDbV1* db = CreateSecureDataStorageHandle("DvAppInfoDbV1");
  if (db == nullptr) {
    std::printf("FAILED: no interface object\n");
    return 1;
  }
  const std::string key = "package-caller&7";
  db->DeleteItem("_Asset", key);  // left over from an earlier run, if any
  Check(db->CreateItem("_Asset", key, R"({"id":7,"type":"package-caller","state":"1"})"),
        "an asset whose id is a number is stored");

  std::string caught;
  std::vector<DRVL_SDS::AssetInfo> assets;
  try {
    db->ListAssets(assets, "package-caller", "");
  } catch (const std::runtime_error& error) {
    caught = error.what();
  }
  std::printf("caught: %s\n", caught.c_str());
  Check(caught == "Type is not convertible to string", "ListAssets raised the conversion error");

  Check(db->DeleteItem("_Asset", key), "the same object goes on: the asset is removed");
  assets.clear();
  Check(db->ListAssets(assets, "package-caller", "") && assets.empty(),
        "the same object goes on: nothing of the type is listed");
  std::string client, service, guid;
  Check(db->GetVersion(client, service, guid) && client == "1.0",
        "the same object goes on: the versions");
  ReleaseSecureDataStorageHandle(db);
  return g_failures == 0 ? 0 : 1;
}
