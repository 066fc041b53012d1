// A complete program on the DvKelvaneSvcInt client library: it records a product and one
// of its updates with the storage service, then lists what the service holds.
//
//   inventory [WIRE-LOG]    with WIRE-LOG, every request and reply is appended to that file
//
// Exit codes: 0 success, 1 an operation returned false, 3 the library raised an exception.
#include <DvKelvaneSvcInt.h>
#include <DvKelvaneSvcIntVersion.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// The object lives on the library's heap: the library must delete it, never the caller.
struct Release {
  void operator()(DRVL_SDS::DvAppInfoDbV1* db) const { ReleaseSecureDataStorageHandle(db); }
};
using Handle = std::unique_ptr<DRVL_SDS::DvAppInfoDbV1, Release>;

// An operation gives no reason for a false: the service may not run, may have refused the
// request (a record that already exists, say) or may hold nothing that matches. The wire
// log shows the service's reply, or "Communicate failed!!!" when there was none.
int Failed(const char* operation) {
  std::fprintf(stderr, "inventory: %s returned false (is DvKelvaneSvc running?)\n", operation);
  return 1;
}

int Run(DRVL_SDS::DvAppInfoDbV1& db) {
  std::string client, service, store;
  if (!db.GetVersion(client, service, store)) return Failed("GetVersion");
  std::printf("library %s (interface %s), service %s, store %s\n", DVKELVANESVCINT_VERSION,
              client.c_str(), service.c_str(), store.c_str());

  const DRVL_SDS::ProductInfo product{"Dravolin", "Tool", "2.0", "en"};
  if (!db.AddProductInfo(product)) return Failed("AddProductInfo");

  // An update of the product: an asset of type 5 whose document names the product's UPI.
  DRVL_SDS::AssetInfo update;
  update.type = "5";
  update.id = "U100";
  update.state = "2";
  update.documentJson = R"({"upi":"Dravolin&Tool&2.0&en","updateId":"U100","name":"Fix"})";
  if (!db.AddAsset(update)) return Failed("AddAsset");

  std::vector<DRVL_SDS::ProductInfo> products;
  if (!db.ListProductInfo(products)) return Failed("ListProductInfo");
  for (const auto& p : products) {
    std::printf("product %s&%s&%s&%s\n", p.upiPart1.c_str(), p.upiPart2.c_str(), p.upiPart3.c_str(),
                p.upiPart4.c_str());
  }
  std::vector<DRVL_SDS::AssetInfo> assets;
  if (!db.ListAssets(assets, "5", "")) return Failed("ListAssets");
  for (const auto& a : assets) {
    std::printf("asset %s&%s state %s %s\n", a.type.c_str(), a.id.c_str(), a.state.c_str(),
                a.documentJson.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Handle db(CreateSecureDataStorageHandle("DvAppInfoDbV1"));
  if (!db) {
    std::fprintf(stderr, "inventory: the library does not offer DvAppInfoDbV1\n");
    return 1;
  }
  if (argc > 1) db->SetLogFile(argv[1]);
  // The library catches nothing: a stored member that it reads as text but that holds a
  // number raises std::runtime_error, and allocation failures raise std::bad_alloc.
  try {
    return Run(*db);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "inventory: the library raised: %s\n", e.what());
    return 3;
  }
}
