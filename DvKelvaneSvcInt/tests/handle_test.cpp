/*
 * Checks the exported factory and its release function. Names one step off the right one, and
 * null, must yield no object; two calls with the right name must yield separate objects that send
 * equal requests and read equal answers.
 */
#include <gtest/gtest.h>

#include "handle_fixture.h"

namespace dvk_test {
namespace {

TEST(CreateSecureDataStorageHandle, AcceptsOnlyTheExactInterfaceName) {
  // The wrong names have a character too many or too few, another case or another digit, so a
  // prefix or case-blind comparison would fail here.
  for (const char* wrong : {"DvAppInfoDbV1 ", "DvAppInfoDbV", "dvappinfodbv1", "DvAppInfoDbV2", "",
                            "DvAppInfoDbV1\n", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(CreateSecureDataStorageHandle(wrong), nullptr) << (wrong ? wrong : "(null)");
  }
  Handle a = NewHandle();
  Handle b = NewHandle();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a.get(), b.get());
}

TEST(CreateSecureDataStorageHandle, DistinctObjectsBehaveTheSame) {
  ScriptedTransport transport;
  transport.ReplyAlways(R"({"_ERROR":"SUCCESS","_DATA":"2.1","_SDSGUID":"{g}"})");
  Handle a = NewHandle();
  Handle b = NewHandle();
  std::string client, service, guid;
  ASSERT_TRUE(a->GetVersion(client, service, guid));
  std::string client2, service2, guid2;
  ASSERT_TRUE(b->GetVersion(client2, service2, guid2));
  EXPECT_EQ(client + service + guid, client2 + service2 + guid2);
  EXPECT_EQ(transport.requests()[0], transport.requests()[1]);
}

TEST(ReleaseSecureDataStorageHandle, IgnoresNull) { ReleaseSecureDataStorageHandle(nullptr); }

}  // namespace
}  // namespace dvk_test
