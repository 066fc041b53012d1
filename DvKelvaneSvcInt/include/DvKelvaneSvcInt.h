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
// out-parameters untouched. A request ends a text at its first zero byte: a text whose
// zero bytes all stand at its end is sent as the bytes before them (a key "k" with its
// terminating zero is the key "k"), and a text with a zero byte before any other byte is
// refused, since the cut text could name another item. A text that is parsed (queryJson,
// projectionJson, an asset's documentJson) travels as its parsed value, so only a zero byte
// inside one of its strings or member names is refused; one after the value or in a comment
// is not sent (docs/protocol-notes.md#zero-bytes).
//
// The library catches no exceptions. A reply member that is read as text and holds a
// number, an array or an object raises std::runtime_error("Type is not convertible to
// string"); allocation failures raise std::bad_alloc.
//
// docs/data-model.md describes what the service holds (collections, keys, the asset
// document's members, types and states) and what a false from each operation can mean;
// docs/protocol-notes.md, where this library and its service differ from the plain
// protocol behaviour, and why. Both are installed with this header: in docs beside include
// in the Windows package, in /usr/share/doc/libdvkelvanesvcint-dev from the Debian
// package, in share/doc/DvKelvane under another install's prefix.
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
// holds "&" is refused where a record is stored or removed (AddProductInfo, the first three
// parts of RemoveProductInfo): it would name another product; AddProductInfo also refuses a
// double quote or a backslash (docs/protocol-notes.md#ampersands-in-product-parts;
// docs/data-model.md for the record).
struct ProductInfo {
  std::string upiPart1;
  std::string upiPart2;
  std::string upiPart3;
  std::string upiPart4;
};

// An asset of the collection "_Asset", stored under the key type&id. The members of
// documentJson that the operations read, and the types and states they treat apart:
// docs/data-model.md#the-asset-document-_asset.
struct AssetInfo {
  std::string id;
  std::string type;
  std::string state;
  std::string documentJson;
};

// One update description, in UTF-16 texts, read from an asset document's members
// (docs/data-model.md#the-asset-document-_asset gives each member and its type).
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
  // ---- Generic store operations: one SDS-V1 request each ("_PROTOCOL" "SDS-V1", a
  // "_COMMAND"), true when the reply's "_ERROR" is the string "SUCCESS". A false means that
  // an argument was refused (nothing sent), that the service was not reached ("Communicate
  // failed!!!" in the wire log), or that it answered with another "_ERROR". The reply's
  // members that an operation reads as text must be strings; a number, an array or an
  // object there raises std::runtime_error("Type is not convertible to string").
  // docs/data-model.md#what-a-false-means lists each operation's reasons for a false. How
  // the exchange differs from the plain one: docs/protocol-notes.md#the-exchange (a reply
  // that does not parse whole fails, replies are read whole, the server is checked before
  // a byte is written) and docs/protocol-notes.md#the-compact-form-of-reals.

  // Sends VERSION. clientVersion is set to "1.0" first, on every call (the interface's
  // version, not the build's: see DvKelvaneSvcIntVersion.h and
  // docs/protocol-notes.md#the-handle). serviceVersion and sdsGuid
  // receive the reply's "_DATA" and "_SDSGUID" before the "_ERROR" is judged, so a reply
  // other than "SUCCESS" fills them too; an unreached service leaves them untouched.
  virtual bool GetVersion(std::string& clientVersion, std::string& serviceVersion,
                          std::string& sdsGuid) = 0;
  // Sets the process-wide wire-log file: every later exchange appends "SDK S:" and the
  // request, then "SDK R:" and the reply or "Communicate failed!!!". The empty path turns
  // the log off. Sends nothing; always true. Not to be called while operations run on
  // other threads. The two lines of one exchange are written together
  // (docs/protocol-notes.md#the-wire-log).
  virtual bool SetLogFile(const std::string& path) = 0;
  // Sends FIND for one key. True when the service answers "SUCCESS"; the reply's data is
  // not read. False at once for an empty collection or key.
  virtual bool FindItem(const std::string& collection, const std::string& key) = 0;
  // Sends CREATE with "_VALUE" holding valueJson as the caller wrote it (a JSON string).
  // False at once for an empty collection or key, or a valueJson that is not JSON (any
  // JSON value will do; comments are allowed). Whether a key that exists already is
  // refused is the service's decision. The value text travels whole, comments and "\u0000"
  // escapes and all, so a zero byte in it before another byte is refused
  // (docs/protocol-notes.md#zero-bytes).
  virtual bool CreateItem(const std::string& collection, const std::string& key,
                          const std::string& valueJson) = 0;
  // Sends DELETE for one key. False at once for an empty collection or key.
  virtual bool DeleteItem(const std::string& collection, const std::string& key) = 0;
  // Sends FIND for the item under key, or (key empty) for the items that queryJson
  // matches, optionally shaped by projectionJson; both travel as parsed JSON values.
  // Appends one StoreItem per item of the reply (value: the item's data as compact JSON
  // text, members sorted by name) and leaves items as it was on false. False at once for an
  // empty collection, an empty key with an empty queryJson, or a queryJson or
  // projectionJson that is not JSON, or whose parsed strings or member names hold a zero
  // character (docs/protocol-notes.md#zero-bytes). Raises when "_COLLECTION" or an item's
  // "_KEY" is not text; the items appended before stay. What queries match and the
  // service's paging modifiers: docs/protocol-notes.md#the-service and README.
  virtual bool QueryItems(const std::string& collection, const std::string& key,
                          const std::string& queryJson, const std::string& projectionJson,
                          std::vector<StoreItem>& items) = 0;
  // Sends every item update in one UPDATE request; one result covers them all. False at
  // once, with nothing sent, when any entry has an empty collection, key or jsonPath, an
  // operatorName other than the eight of FieldUpdate, or an empty newValue with a set,
  // push or pull operator. newValue travels as a string, never parsed. Works on its own
  // copy: the caller's list is not changed. The service applies the item updates of one
  // request all or none (docs/protocol-notes.md#the-service).
  virtual bool UpdateItem(std::vector<ItemUpdate> updates) = 0;

  // ---- Product-information records, in the collection "_ProdInfo" under the key
  // upiPart1&upiPart2&upiPart3, built on the generic operations above
  // (docs/data-model.md#product-information-records-_prodinfo).

  // Sends one FIND of every record and appends each whose UPI text splits into exactly four
  // parts at "&"; other items are skipped. On false infos is untouched. Raises when a
  // stored UPI text is not text; the records appended before stay.
  virtual bool ListProductInfo(std::vector<ProductInfo>& infos) = 0;
  // Sends CREATE of {"_UPIValue":"A&B&C&D"} under the key A&B&C. False at once when a part
  // is empty or holds "&", a double quote or a backslash
  // (docs/protocol-notes.md#ampersands-in-product-parts); false from the service when the
  // key is taken.
  virtual bool AddProductInfo(const ProductInfo& info) = 0;
  // Sends DELETE of the record A&B&C (upiPart4 is not read); once that succeeded, lists
  // the assets of type "5" and removes (under their "type"&"updateId") those whose "upi" is
  // A&B&C or begins with A&B&C& (docs/protocol-notes.md#assets-removed-with-a-product),
  // and returns true whatever becomes of them. False at once when one of the first three
  // parts is empty or holds "&"; false, with no asset touched, when the DELETE fails.
  // Raises when a listed asset's "upi", "updateId" or "type" is not text; the removals
  // before stay done.
  virtual bool RemoveProductInfo(const ProductInfo& info) = 0;

  // ---- Assets, in the collection "_Asset" under the key type&id. The stored document is
  // the caller's JSON object with "id", "type" and "state" set from the record, in compact
  // form.

  // Sends one FIND of the assets matching the filters (an empty filter matches every
  // value) and appends one AssetInfo per item whose document parses; on false assets is
  // untouched. Raises when a stored "id", "state" or "type" is not text; the records
  // appended before stay.
  virtual bool ListAssets(std::vector<AssetInfo>& assets, const std::string& typeFilter,
                          const std::string& stateFilter) = 0;
  // Sends CREATE of the stored document. False at once when id, type or documentJson is
  // empty, or documentJson is not a JSON object or holds a zero byte in a string or a
  // member name (docs/protocol-notes.md#asset-documents); false from the service when the
  // key is taken. The state may be empty.
  virtual bool AddAsset(const AssetInfo& asset) = 0;
  // Sends DELETE under type&id (its result is not looked at), then the CREATE of AddAsset,
  // whose result it returns. False at once, with nothing sent, for a record that AddAsset
  // would refuse, so that a bad record does not cost the stored asset
  // (docs/protocol-notes.md#asset-documents).
  virtual bool ReplaceAsset(const AssetInfo& asset) = 0;
  // Sends FIND under type&id and fills asset from the first item: id, state and type from
  // the stored document, documentJson the document in compact form. False, asset
  // untouched, for an empty type or id, when nothing is stored under the key, or when the
  // document does not parse. Raises when a stored "id", "state" or "type" is not text; the
  // fields set before (in that order) keep their new values.
  virtual bool GetAsset(const std::string& type, const std::string& id, AssetInfo& asset) = 0;
  // Sends one UPDATE that sets "state" ("$SET") of the asset under type&id; the document
  // is not read first. False at once when type, id or state is empty.
  virtual bool SetAssetState(const std::string& type, const std::string& id,
                             const std::string& state) = 0;
  // Sends DELETE under type&id. False at once when type or id is empty.
  virtual bool RemoveAsset(const std::string& type, const std::string& id) = 0;

  // Sends one FIND of the assets whose "upi" is the product's UPI text A&B&C&D (sent as
  // UTF-8: docs/protocol-notes.md#the-upi-text-of-getupdatedetails) and appends one
  // UpdateDetail per asset, its texts converted from UTF-8. Bit value 1 of includeFlags
  // includes the assets of type "5", bit value 2 those of type "7"; assets in state "14"
  // or "-1" and documents without an "id" are never listed (the members read, and what
  // these types and states mean: docs/data-model.md#types-and-states). A null part is an
  // empty part; a part may hold "&" and is sent as given: the parts "Tools & More", B, C,
  // D ask for "Tools & More&B&C&D" (docs/protocol-notes.md#ampersands-in-product-parts).
  // On false details is untouched.
  // Raises when a member that it reads is not text; the records appended before stay.
  virtual bool GetUpdateDetails(const DvWChar* upiPart1, const DvWChar* upiPart2,
                                const DvWChar* upiPart3, const DvWChar* upiPart4, int includeFlags,
                                std::vector<UpdateDetail>& details) = 0;
  // Starts the manager application DvKelvane from the installation folder (the registry
  // value "Location" on Windows, /etc/dvkelvane/location on Linux) with parameters as its
  // command line (null: none), detached, the folder as its working folder. Uses neither
  // the service nor the wire log. True when its executable was found and the launch was
  // requested; false when the folder is not recorded, the program is not there, or the
  // parameters are 260 units or longer (docs/protocol-notes.md#launching-the-manager).
  virtual bool LaunchManager(const DvWChar* parameters) = 0;

  virtual ~DvAppInfoDbV1() {}
};

}  // namespace DRVL_SDS

extern "C" {
// Returns a new object for the interface "DvAppInfoDbV1" (exact, case-sensitive), or null
// for any other name, a null pointer included (docs/protocol-notes.md#the-handle).
DVKELVANESVCINT_API DRVL_SDS::DvAppInfoDbV1* CreateSecureDataStorageHandle(
    const char* interfaceName);
// Deletes an object handed out by CreateSecureDataStorageHandle; null is ignored.
DVKELVANESVCINT_API void ReleaseSecureDataStorageHandle(DRVL_SDS::DvAppInfoDbV1* handle);
}

#endif  // DVKELVANESVCINT_H
