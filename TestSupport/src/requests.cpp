/*
 * Builds request texts by joining strings and reads the error name out of replies. The request
 * builders wrap their members in Envelope, and ItemUpdate makes the parts that UpdateRequest
 * joins. Names and values pass through JsonString, while ready JSON parts are inserted unchecked,
 * so a caller can also produce malformed requests.
 */
#include "dvk_test/requests.h"

#include <json/value.h>

#include "sdswire/compact_json.h"
#include "sdswire/json_read.h"

namespace dvk_test {

std::string JsonString(const std::string& text) {
  // Zero bytes escaped: a raw request can carry what the library's own form cuts.
  return sdswire::ToCompactJson(Json::Value(text), sdswire::ZeroByte::kEscaped);
}

std::string Envelope(const std::string& command, const std::string& members) {
  // command is not escaped, so it must hold no quotes or backslashes. members brings its own inner
  // commas; the one before it is added here.
  return R"({"_PROTOCOL":"SDS-V1","_COMMAND":")" + command + '"' +
         (members.empty() ? "" : "," + members) + "}";
}

std::string CreateRequest(const std::string& collection, const std::string& key,
                          const std::string& value) {
  // The value travels as a string even when it is JSON itself: {"a":1} is sent as "{\"a\":1}".
  return Envelope("CREATE", R"("_COLLECTION":)" + JsonString(collection) + R"(,"_KEY":)" +
                                JsonString(key) + R"(,"_VALUE":)" + JsonString(value));
}

std::string FindRequest(const std::string& collection, const std::string& key,
                        const std::string& query, const std::string& projection) {
  std::string members =
      R"("_COLLECTION":)" + JsonString(collection) + R"(,"_KEY":)" + JsonString(key);
  if (!query.empty()) members += R"(,"_QUERY":)" + query;
  if (!projection.empty()) members += R"(,"_PROJECTION":)" + projection;
  return Envelope("FIND", members);
}

std::string DeleteRequest(const std::string& collection, const std::string& key) {
  return Envelope("DELETE",
                  R"("_COLLECTION":)" + JsonString(collection) + R"(,"_KEY":)" + JsonString(key));
}

std::string ItemUpdate(const std::string& collection, const std::string& key,
                       const std::vector<Op>& ops) {
  std::string list;
  for (const Op& op : ops) {
    if (!list.empty()) list += ',';
    list += R"({"_JSONPATH":)" + JsonString(op.path) + R"(,"_NEWVALUE":)" + JsonString(op.value) +
            R"(,"_OPERATOR":)" + JsonString(op.op) + "}";
  }
  // Without operations "_UPDATE" is left out, which is a different request from one with an empty
  // list.
  return R"({"_COLLECTION":)" + JsonString(collection) + R"(,"_KEY":)" + JsonString(key) +
         (ops.empty() ? std::string() : R"(,"_UPDATE":[)" + list + "]") + "}";
}

std::string UpdateRequest(const std::vector<std::string>& items) {
  std::string list;
  // No items still give a list, "_UPDATE":[].
  for (const std::string& item : items) list += (list.empty() ? "" : ",") + item;
  return Envelope("UPDATE", R"("_UPDATE":[)" + list + "]");
}

std::string ErrorOf(const std::string& reply) {
  // The texts in parentheses stand in for an error name, so callers can compare the result
  // directly, also when RawExchange could not connect and returned nothing.
  if (reply.empty()) return "(no reply)";
  Json::Value value;
  if (!sdswire::ParseJson(reply, value)) return "(not JSON)";
  const Json::Value& error = sdswire::Member(value, "_ERROR");
  return error.isString() ? error.asString() : "(no _ERROR)";
}

}  // namespace dvk_test
