// The library's reply handling: every operation that reads a reply, over a scripted
// transport that answers with the input. The JSON library's conversion error may leave an
// operation (that is its contract); nothing else may go wrong.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "DvKelvaneSvcInt.h"
#include "scripted_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static DRVL_SDS::DvAppInfoDbV1* db = CreateSecureDataStorageHandle("DvAppInfoDbV1");
  dvk_test::ScriptedTransport transport;
  transport.ReplyAlways(std::string(reinterpret_cast<const char*>(data), size));
  const auto run = [](auto&& operation) {
    try {
      operation();
    } catch (const std::exception&) {
      // "Type is not convertible to string" and its kin: the caller's to catch.
    }
  };
  std::string a, b, c;
  std::vector<DRVL_SDS::StoreItem> items;
  std::vector<DRVL_SDS::ProductInfo> products;
  std::vector<DRVL_SDS::AssetInfo> assets;
  std::vector<DRVL_SDS::UpdateDetail> details;
  DRVL_SDS::AssetInfo asset;
  run([&] { db->GetVersion(a, b, c); });
  run([&] { db->FindItem("_Asset", "5&u1"); });
  run([&] { db->QueryItems("_Asset", "", R"({"type":"5"})", R"({"id":1})", items); });
  run([&] { db->CreateItem("c", "k", "{}"); });
  run([&] { db->UpdateItem({{"c", "k", {{"a", "$set", "1"}}}}); });
  run([&] { db->ListProductInfo(products); });
  run([&] { db->ListAssets(assets, "5", ""); });
  run([&] { db->GetAsset("5", "u1", asset); });
  static const DRVL_SDS::DvWString part[] = {{'A'}, {'B'}, {'C'}, {'D'}};
  run([&] {
    db->GetUpdateDetails(part[0].c_str(), part[1].c_str(), part[2].c_str(), part[3].c_str(), 3,
                         details);
  });
  return 0;
}
