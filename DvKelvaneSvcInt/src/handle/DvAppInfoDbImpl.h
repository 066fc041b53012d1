// The one implementation of the storage interface. It holds no data: an instance is its
// table of virtual operations. The typed operations reach the generic ones through that
// table (on *this), never by direct calls.
#ifndef DVKELVANESVCINT_HANDLE_DVAPPINFODBIMPL_H
#define DVKELVANESVCINT_HANDLE_DVAPPINFODBIMPL_H

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {

class DvAppInfoDbImpl : public DvAppInfoDbV1 {
 public:
  bool GetVersion(std::string& clientVersion, std::string& serviceVersion,
                  std::string& sdsGuid) override;
  bool SetLogFile(const std::string& path) override;
  bool FindItem(const std::string& collection, const std::string& key) override;
  bool CreateItem(const std::string& collection, const std::string& key,
                  const std::string& valueJson) override;
  bool DeleteItem(const std::string& collection, const std::string& key) override;
  bool QueryItems(const std::string& collection, const std::string& key,
                  const std::string& queryJson, const std::string& projectionJson,
                  std::vector<StoreItem>& items) override;
  bool UpdateItem(std::vector<ItemUpdate> updates) override;
  bool ListProductInfo(std::vector<ProductInfo>& infos) override;
  bool AddProductInfo(const ProductInfo& info) override;
  bool RemoveProductInfo(const ProductInfo& info) override;
  bool ListAssets(std::vector<AssetInfo>& assets, const std::string& typeFilter,
                  const std::string& stateFilter) override;
  bool AddAsset(const AssetInfo& asset) override;
  bool ReplaceAsset(const AssetInfo& asset) override;
  bool GetAsset(const std::string& type, const std::string& id, AssetInfo& asset) override;
  bool SetAssetState(const std::string& type, const std::string& id,
                     const std::string& state) override;
  bool RemoveAsset(const std::string& type, const std::string& id) override;
  bool GetUpdateDetails(const DvWChar* upiPart1, const DvWChar* upiPart2, const DvWChar* upiPart3,
                        const DvWChar* upiPart4, int includeFlags,
                        std::vector<UpdateDetail>& details) override;
  bool LaunchManager(const DvWChar* parameters) override;
};

// The interface name that CreateSecureDataStorageHandle accepts.
extern const char* const kInterfaceName;

}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_HANDLE_DVAPPINFODBIMPL_H
