// The one request-reply exchange with the storage service.
#ifndef DVKELVANESVCINT_LINK_COMMUNICATE_H
#define DVKELVANESVCINT_LINK_COMMUNICATE_H

#include <json/value.h>

#include <string>

namespace DRVL_SDS {
namespace link {

// Writes request in compact form, exchanges it for the service's reply, logs both texts,
// and gives the reply text as it came in reply_text. Returns false, leaving reply_text
// untouched, when the request could not be sent whole; true otherwise. The reply is not
// read here: each caller reads it in its own way (empty, cut or garbage texts included).
bool CommunicateText(const Json::Value& request, std::string& reply_text);

// The same for a request already written in compact form.
bool CommunicateText(const std::string& request_text, std::string& reply_text);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_COMMUNICATE_H
