// SDS-V1 request texts for tests that talk to the service's side directly, written out here
// by hand (not by the code under test) so that a change in the protocol's names shows.
#ifndef DVK_TEST_REQUESTS_H
#define DVK_TEST_REQUESTS_H

#include <string>
#include <vector>

namespace dvk_test {

// The version request as the library writes it.
constexpr char kVersionRequest[] = R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})";

// text as a JSON string, quotes included, a zero byte as \u0000.
std::string JsonString(const std::string& text);

// {"_PROTOCOL":"SDS-V1","_COMMAND":command,members}; members is a list of JSON members.
std::string Envelope(const std::string& command, const std::string& members = "");

std::string CreateRequest(const std::string& collection, const std::string& key,
                          const std::string& value);
// query and projection are JSON texts; left out when empty.
std::string FindRequest(const std::string& collection, const std::string& key,
                        const std::string& query = "", const std::string& projection = "");
std::string DeleteRequest(const std::string& collection, const std::string& key);

// One operation of an item update.
struct Op {
  std::string path, op, value;
};
// One item of an UPDATE request, as JSON text.
std::string ItemUpdate(const std::string& collection, const std::string& key,
                       const std::vector<Op>& ops);
// An UPDATE request of items made by ItemUpdate.
std::string UpdateRequest(const std::vector<std::string>& items);

// The "_ERROR" of a reply text, or "(no reply)", "(not JSON)", "(no _ERROR)".
std::string ErrorOf(const std::string& reply);

}  // namespace dvk_test

#endif  // DVK_TEST_REQUESTS_H
