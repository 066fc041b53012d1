// The six generic store operations. Each checks its arguments, builds one request, has it
// exchanged, and judges the reply; a refused call sends nothing and leaves its
// out-parameters untouched.
#ifndef DVKELVANESVCINT_STORE_STORE_OPS_H
#define DVKELVANESVCINT_STORE_STORE_OPS_H

#include <string>
#include <string_view>
#include <vector>

#include "DvKelvaneSvcInt.h"

namespace DRVL_SDS {
namespace store {

// The library's own version text.
extern const char* const kClientVersion;

bool GetVersion(std::string& clientVersion, std::string& serviceVersion, std::string& sdsGuid);
bool FindItem(const std::string& collection, const std::string& key);
bool QueryItems(const std::string& collection, const std::string& key, const std::string& queryJson,
                const std::string& projectionJson, std::vector<StoreItem>& items);
bool CreateItem(const std::string& collection, const std::string& key,
                const std::string& valueJson);
bool DeleteItem(const std::string& collection, const std::string& key);
bool UpdateItem(const std::vector<ItemUpdate>& updates);

// True when text is one of the eight update operator texts, compared whole.
bool IsUpdateOperator(std::string_view text);

}  // namespace store
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_STORE_STORE_OPS_H
