// The JSON form of an asset record, one for both faces: the command line's --json output and
// the page's API.
#ifndef DVKELVANE_RECORD_JSON_H
#define DVKELVANE_RECORD_JSON_H

#include <DvKelvaneSvcInt.h>
#include <json/value.h>

namespace dvkelvane {

// {"type", "id", "state", "document"}: the document parsed when it is JSON, else its text.
Json::Value AssetJson(const DRVL_SDS::AssetInfo& asset);

}  // namespace dvkelvane

#endif  // DVKELVANE_RECORD_JSON_H
