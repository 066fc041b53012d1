// The one request-reply exchange with the storage service.
#ifndef DVKELVANESVCINT_LINK_COMMUNICATE_H
#define DVKELVANESVCINT_LINK_COMMUNICATE_H

#include <json/value.h>

#include <string>

namespace DRVL_SDS {
namespace link {

// Writes request in compact form, exchanges it for the service's reply, logs both texts,
// and parses the reply into reply. Returns false, leaving reply untouched, when the
// request could not be sent whole; true otherwise. A reply text that does not parse as
// one complete JSON value (empty, cut, garbage) gives a null reply.
bool Communicate(const Json::Value& request, Json::Value& reply);

// The same without the parse: the reply text as it came into reply_text.
bool CommunicateText(const Json::Value& request, std::string& reply_text);

// The same for a request already written in compact form.
bool CommunicateText(const std::string& request_text, std::string& reply_text);

}  // namespace link
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_LINK_COMMUNICATE_H
