// Requests whose handling cannot get memory, wherever in parsing, the store or the reply
// that happens: refused, nothing changed, and the next request served. The platform's
// allocator is replaced here so that large allocations fail on cue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "dvk_test/temp_dir.h"
#include "protocol/request_handler.h"
#include "sdswire/json_read.h"
#include "store/item_store.h"

namespace {

// While armed on a thread, its allocations of kLarge bytes or more succeed large_left more
// times; the next one fails.
constexpr std::size_t kLarge = 1u << 20;
thread_local bool armed = false;
thread_local int large_left = 0;
thread_local bool failed_one = false;

}  // namespace

void* operator new(std::size_t size) {
  if (armed && size >= kLarge && large_left-- == 0) {
    failed_one = true;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace dvksvc_test {
namespace {

std::string ErrorAndMessage(const std::string& reply) {
  Json::Value parsed;
  if (!sdswire::ParseJson(reply, parsed)) return "(not JSON) " + reply.substr(0, 100);
  return parsed["_ERROR"].asString() + ": " + parsed["_MESSAGE"].asString();
}

TEST(AllocationFailureTest, EachLargeAllocationThatFailsRefusesTheRequestAndChangesNothing) {
  dvk_test::TempDir dir;
  dvksvc::StoreOptions options{dir.File("store.db")};
  options.max_reply_bytes = 64u << 20;
  dvksvc::ItemStore store(options);
  const dvksvc::RequestHandler handler(store, "1.0");
  const std::string find =
      R"({"_COMMAND":"FIND","_PROTOCOL":"SDS-V1","_COLLECTION":"c","_KEY":"k"})";
  const std::string large(3u << 20, 'x');
  const struct {
    const char* what;
    std::string request;
  } cases[] = {
      {"a large CREATE",
       R"({"_COMMAND":"CREATE","_PROTOCOL":"SDS-V1","_COLLECTION":"c","_KEY":"k",)"
       R"("_VALUE":"{\"a\":\")" +
           large + R"(\"}"})"},
      {"a large $set",
       R"({"_COMMAND":"UPDATE","_PROTOCOL":"SDS-V1","_UPDATE":[{"_COLLECTION":"c","_KEY":"k",)"
       R"("_UPDATE":[{"_JSONPATH":"b","_OPERATOR":"$set","_NEWVALUE":")" +
           large + R"("}]}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = handler.Handle(find);
    int refusals = 0;
    for (int allowed = 0;; ++allowed) {
      armed = true;
      large_left = allowed;
      failed_one = false;
      const std::string reply = handler.Handle(c.request);
      armed = false;
      if (!failed_one) {
        EXPECT_EQ(ErrorAndMessage(reply), "SUCCESS: ");
        break;
      }
      ++refusals;
      EXPECT_EQ(ErrorAndMessage(reply),
                "TOO_LARGE: the service ran out of memory handling the request; nothing was "
                "changed");
      EXPECT_TRUE(handler.Handle(find) == before) << "changed after refusal " << refusals;
    }
    EXPECT_GE(refusals, 2) << "the request makes few large allocations: nothing was tried";
    EXPECT_FALSE(handler.Handle(find) == before) << "unchanged after success";
  }
}

}  // namespace
}  // namespace dvksvc_test
