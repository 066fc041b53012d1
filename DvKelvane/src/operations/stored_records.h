// The records that the listings read from stored items, as the library reads them: the
// texts of assets, product records and update descriptions. A member that the library reads
// as text and that holds a number, an array or an object raises std::runtime_error, as the
// library's own listings do.
#ifndef DVKELVANE_OPERATIONS_STORED_RECORDS_H
#define DVKELVANE_OPERATIONS_STORED_RECORDS_H

#include <string>

#include <json/value.h>

#include "DvKelvaneSvcInt.h"
#include "operations/operations.h"

namespace dvkelvane {
namespace operations {

// The text of document[name]: empty when missing or null; raises when not text.
std::string StoredText(const Json::Value& document, const char* name);

// False when the item's value is not JSON (the library skips such items).
bool ReadAsset(const DRVL_SDS::StoreItem& item, DRVL_SDS::AssetInfo& asset);

// False when the item holds no UPI text of four parts (the library skips such records).
bool ReadProduct(const DRVL_SDS::StoreItem& item, DRVL_SDS::ProductInfo& product);

// False when GetUpdateDetails would not list the asset under include_flags.
bool ReadUpdate(const DRVL_SDS::StoreItem& item, int include_flags, UpdateRecord& update);

// The UPI text A&B&C&D of a product, its parts as given, "&" and all.
std::string UpiText(const DRVL_SDS::ProductInfo& product);

}  // namespace operations
}  // namespace dvkelvane

#endif  // DVKELVANE_OPERATIONS_STORED_RECORDS_H
