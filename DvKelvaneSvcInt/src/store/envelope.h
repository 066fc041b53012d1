// The success test of SDS-V1 replies; requests start from sdswire::NewRequest.
#ifndef DVKELVANESVCINT_STORE_ENVELOPE_H
#define DVKELVANESVCINT_STORE_ENVELOPE_H

#include <json/value.h>

#include <string>
#include <string_view>

namespace DRVL_SDS {
namespace store {

// True when error, a reply's "_ERROR" text, is "SUCCESS", byte for byte.
bool IsSuccessError(std::string_view error);

// True when reply is an object whose "_ERROR" is the string "SUCCESS", byte for byte.
bool IsSuccess(const Json::Value& reply);

// The same for a reply's text, whatever its form: what IsSuccess says of its parse (null
// when it does not parse).
bool IsSuccessText(const std::string& reply_text);

// Exchanges request and returns the reply's verdict: false when the exchange failed or the
// reply is not a success. For the commands that read nothing but "_ERROR".
bool ExchangeForVerdict(const Json::Value& request);
// The same for a request already written in compact form.
bool ExchangeForVerdict(const std::string& request_text);

}  // namespace store
}  // namespace DRVL_SDS

#endif  // DVKELVANESVCINT_STORE_ENVELOPE_H
