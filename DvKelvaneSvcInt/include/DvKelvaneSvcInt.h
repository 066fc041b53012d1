// Public interface of the DvKelvaneSvc client library.
//
// A program asks CreateSecureDataStorageHandle for the interface "DvAppInfoDbV1" and
// programs against the table of virtual operations of the object it receives. The object
// is created on the library's heap and must be given back with
// ReleaseSecureDataStorageHandle, never deleted by the caller: on Windows each module may
// have a heap of its own.
//
// Every operation is synchronous and returns true on success. On failure it returns false
// and reports no reason; the wire log (SetLogFile) is the only diagnostic output. Results
// come back through the reference parameters; lists handed in are appended to, never
// emptied. Arguments are checked before anything is sent, and a refused call leaves its
// out-parameters untouched. A text that holds a zero byte is always refused: the request
// would end it there and name another item.
//
// The library catches no exceptions. A reply member that is read as text and holds a
// number, an array or an object raises std::runtime_error("Type is not convertible to
// string"); allocation failures raise std::bad_alloc.
#ifndef DVKELVANESVCINT_H
#define DVKELVANESVCINT_H

#include <string>
#include <vector>

#if defined(_WIN32)
#if defined(DVKELVANESVCINT_BUILDING)
#define DVKELVANESVCINT_API __declspec(dllexport)
#else
#define DVKELVANESVCINT_API __declspec(dllimport)
#endif
#else
#define DVKELVANESVCINT_API __attribute__((visibility("default")))
#endif

namespace DRVL_SDS {

// One 16-bit (UTF-16) code unit: wchar_t on Windows, char16_t elsewhere.
#if defined(_WIN32)
typedef wchar_t DvWChar;
#else
typedef char16_t DvWChar;
#endif
typedef std::basic_string<DvWChar> DvWString;

// One item as QueryItems returns it; value is the item's data as compact JSON text.
struct StoreItem {
  std::string collection;
  std::string key;
  std::string value;
};

// One change to one member of an item's value. operatorName is one of "$set", "$SET",
// "$unset", "$UNSET", "$push", "$PUSH", "$pull", "$PULL".
struct FieldUpdate {
  std::string jsonPath;
  std::string operatorName;
  std::string newValue;
};

// The changes to one item, applied in list order.
struct ItemUpdate {
  std::string collection;
  std::string key;
  std::vector<FieldUpdate> operations;
};

// A product-information record: the four parts of a UPI text, joined by "&". A part that
// holds "&" is refused (AddProductInfo, RemoveProductInfo, GetUpdateDetails): it would name
// another product; AddProductInfo also refuses a double quote or a backslash.
struct ProductInfo {
  std::string upiPart1;
  std::string upiPart2;
  std::string upiPart3;
  std::string upiPart4;
};

// An asset of the collection "_Asset", stored under the key type&id.
struct AssetInfo {
  std::string id;
  std::string type;
  std::string state;
  std::string documentJson;
};

// One update description, in UTF-16 texts.
struct UpdateDetail {
  DvWString id;
  DvWString name;
  DvWString displayName;
  DvWString severity;
  DvWString type;
  DvWString releaseDate;
  DvWString shortDesc;
  DvWString relNotesUrl;
  DvWString fileName;
  DvWString fileType;
  DvWString fileUrl;
  DvWString fileSize;
};

// Version 1 of the storage interface. The order of the operations is the layout of the
// table of virtual operations that callers are built against: never reorder it.
class DvAppInfoDbV1 {
 public:
  // clientVersion is always "1.0"; serviceVersion and sdsGuid are the service's answer.
  virtual bool GetVersion(std::string& clientVersion, std::string& serviceVersion,
                          std::string& sdsGuid) = 0;
  // Sets the process-wide wire-log file; the empty path turns the log off. Always true.
  // Not to be called while operations run on other threads.
  virtual bool SetLogFile(const std::string& path) = 0;
  // True when the service holds an item under the key.
  virtual bool FindItem(const std::string& collection, const std::string& key) = 0;
  // Stores valueJson, which must parse as JSON, under the key.
  virtual bool CreateItem(const std::string& collection, const std::string& key,
                          const std::string& valueJson) = 0;
  virtual bool DeleteItem(const std::string& collection, const std::string& key) = 0;
  // Fetches the item under key, or (key empty) the items matching queryJson, optionally
  // shaped by projectionJson; appends them to items.
  virtual bool QueryItems(const std::string& collection, const std::string& key,
                          const std::string& queryJson, const std::string& projectionJson,
                          std::vector<StoreItem>& items) = 0;
  // Sends every update in one request; the caller's list is not changed.
  virtual bool UpdateItem(std::vector<ItemUpdate> updates) = 0;

  virtual bool ListProductInfo(std::vector<ProductInfo>& infos) = 0;
  virtual bool AddProductInfo(const ProductInfo& info) = 0;
  // Removes the record and the assets of type "5" that belong to it.
  virtual bool RemoveProductInfo(const ProductInfo& info) = 0;

  // Lists the assets matching the filters; an empty filter matches every value.
  virtual bool ListAssets(std::vector<AssetInfo>& assets, const std::string& typeFilter,
                          const std::string& stateFilter) = 0;
  virtual bool AddAsset(const AssetInfo& asset) = 0;
  // Removes the asset under type&id, then adds the record.
  virtual bool ReplaceAsset(const AssetInfo& asset) = 0;
  virtual bool GetAsset(const std::string& type, const std::string& id, AssetInfo& asset) = 0;
  virtual bool SetAssetState(const std::string& type, const std::string& id,
                             const std::string& state) = 0;
  virtual bool RemoveAsset(const std::string& type, const std::string& id) = 0;

  // Lists the update descriptions of one product. Bit value 1 of includeFlags includes the
  // assets of type "5", bit value 2 those of type "7". A null part is an empty part.
  virtual bool GetUpdateDetails(const DvWChar* upiPart1, const DvWChar* upiPart2,
                                const DvWChar* upiPart3, const DvWChar* upiPart4, int includeFlags,
                                std::vector<UpdateDetail>& details) = 0;
  // Starts the manager application with the given command line (null: none). True when
  // its executable was found and the launch was requested.
  virtual bool LaunchManager(const DvWChar* parameters) = 0;

  virtual ~DvAppInfoDbV1() {}
};

}  // namespace DRVL_SDS

extern "C" {
// Returns a new object for the interface "DvAppInfoDbV1" (exact, case-sensitive), or null
// for any other name, a null pointer included.
DVKELVANESVCINT_API DRVL_SDS::DvAppInfoDbV1* CreateSecureDataStorageHandle(
    const char* interfaceName);
// Deletes an object handed out by CreateSecureDataStorageHandle; null is ignored.
DVKELVANESVCINT_API void ReleaseSecureDataStorageHandle(DRVL_SDS::DvAppInfoDbV1* handle);
}

#endif  // DVKELVANESVCINT_H
