/*
 * Checks GetVersion of a store handle against scripted replies: the request it sends, its verdict,
 * and the three texts it fills. The client text does not depend on the reply, while the service
 * and guid texts are copied from it even when the verdict is false. The cases separate three kinds
 * of trouble: a failed exchange leaves those two texts alone, a reply that does not parse empties
 * them, and a member that cannot become text raises an error. The texts therefore start with old
 * values, so that untouched and emptied can be told apart.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "handle_fixture.h"

namespace dvk_test {
namespace {

using VersionTest = HandleTest;

TEST_F(VersionTest, SendsTheBareEnvelope) {
  transport_.Reply(kSuccessReply);
  std::string c, s, g;
  // The result does not matter here, only the request: no collection or key member may appear in
  // it.
  db_->GetVersion(c, s, g);
  EXPECT_EQ(transport_.last_request(), R"({"_COMMAND":"VERSION","_PROTOCOL":"SDS-V1"})");
}

// One reply with the verdict and the service and guid texts expected from it. The client text is
// the same throughout and has no field.
struct VersionCase {
  const char* reply;
  bool result;
  const char* service;
  const char* guid;
};

// An absent member gives an empty text, as does null, while the boolean false becomes "false". The
// verdict needs exactly "SUCCESS" as text: a trailing blank, lower case or true all fail, yet
// "_DATA" is still copied. Of two "_ERROR" members the last counts.
TEST_F(VersionTest, JudgesTheReplyAndCopiesItsTextsWhateverTheVerdict) {
  const VersionCase cases[] = {
      {R"({"_ERROR":"SUCCESS","_DATA":"2.5.1","_SDSGUID":"{A-B}"})", true, "2.5.1", "{A-B}"},
      // In the service's own form, members in the writer's order, as the JSON library reads
      // them too.
      {R"({"_DATA":"2.5.1","_ERROR":"SUCCESS","_SDSGUID":"{A-B}"})", true, "2.5.1", "{A-B}"},
      {R"({"_DATA":"a\"b\u0001","_ERROR":"SUCCESS","_X":{"y":[1,null]}})", true, "a\"b\x01", ""},
      {R"({"_DATA":"d","_ERROR":"SUCCESS ","_SDSGUID":"g"})", false, "d", "g"},
      {R"({"_DATA":"d","_ERROR":"NOT_FOUND"})", false, "d", ""},
      {R"({"_DATA":"d","_SDSGUID":"g"})", false, "d", "g"},
      {R"({"_DATA":"d","_ERROR":"SUCCESS","_ERROR":"NO"})", false, "d", ""},
      {R"({"_ERROR":"SUCCESS"})", true, "", ""},
      {R"({"_ERROR":"success","_DATA":"d","_SDSGUID":"g"})", false, "d", "g"},
      {R"({"_ERROR":"SUCCESS ","_DATA":"d"})", false, "d", ""},
      {R"({"_ERROR":true,"_DATA":"d"})", false, "d", ""},
      {R"({"_ERROR":"NOT_FOUND","_DATA":false,"_SDSGUID":null})", false, "false", ""},
      {R"({"_DATA":"d","_SDSGUID":"g"})", false, "d", "g"},
      {"", false, "", ""},
      {"null", false, "", ""},
      {R"(["_ERROR","SUCCESS"])", false, "", ""},
      {R"("SUCCESS")", false, "", ""},
      {R"({"_ERROR":"SUCCESS"} trailing text)", true, "", ""},
      {R"(/* c */ {"_ERROR" : "SUCCESS", "_DATA":"x"} // c)", true, "x", ""},
      // Cut replies do not parse: they are judged as no reply at all, even when the part
      // that did arrive says "SUCCESS".
      {R"({"_ERROR":"SUCCESS","_DATA":"1.0","_SDSGUID":"{AB)", false, "", ""},
      {R"({"_DATA":"1.0","_ERROR":"SUCCESS",)", false, "", ""},
  };
  for (const VersionCase& c : cases) {
    transport_.Reply(c.reply);
    // Values that no case expects, so a text that GetVersion left unwritten would fail the
    // comparison.
    std::string client = "x", service = "old", guid = "old";
    EXPECT_EQ(db_->GetVersion(client, service, guid), c.result) << c.reply;
    EXPECT_EQ(client, "1.0");
    EXPECT_EQ(service, c.service) << c.reply;
    EXPECT_EQ(guid, c.guid) << c.reply;
  }
}

TEST_F(VersionTest, TransportFailureLeavesTheServiceTextsAlone) {
  transport_.Fail();
  std::string client, service = "old", guid = "old";
  EXPECT_FALSE(db_->GetVersion(client, service, guid));
  // Set even though no reply arrived, since the client's version does not come from the service.
  EXPECT_EQ(client, "1.0");
  EXPECT_EQ(service, "old");
  EXPECT_EQ(guid, "old");
}

// The service text is converted and stored before the guid. With "_DATA" a number the call raises
// at once and both texts stay "old"; with a good "_DATA" and an object as guid, the service text
// is already "d" when the error comes.
TEST_F(VersionTest, NonTextMembersRaiseTheConversionError) {
  struct Case {
    const char* reply;
    const char* service_after;
  } cases[] = {
      {R"({"_ERROR":"SUCCESS","_DATA":2,"_SDSGUID":"g"})", "old"},
      {R"({"_ERROR":"SUCCESS","_DATA":[],"_SDSGUID":"g"})", "old"},
      {R"({"_ERROR":"SUCCESS","_DATA":"d","_SDSGUID":{}})", "d"},
      {R"({"_ERROR":"SUCCESS","_DATA":"d","_SDSGUID":2.5})", "d"},
      {R"({"_DATA":2,"_ERROR":"SUCCESS","_SDSGUID":"g"})", "old"},
      {R"({"_DATA":"d","_ERROR":"SUCCESS","_SDSGUID":{}})", "d"},
  };
  for (const Case& c : cases) {
    transport_.Reply(c.reply);
    std::string client, service = "old", guid = "old";
    try {
      db_->GetVersion(client, service, guid);
      // Reached only when nothing was thrown; the checks after the try block still run.
      ADD_FAILURE() << "no exception for " << c.reply;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Type is not convertible to string");
    }
    EXPECT_EQ(service, c.service_after) << c.reply;
    EXPECT_EQ(guid, "old") << c.reply;
  }
}

TEST_F(VersionTest, DeeplyNestedReplyIsNoReply) {
  // The reply is well formed and says "SUCCESS", but its 5000 nested lists are too deep to be
  // read. It is judged before any member is looked at: a shallow list as "_DATA" would raise,
  // while this one returns false and empties the service text.
  transport_.Reply("{\"_ERROR\":\"SUCCESS\",\"_DATA\":" + std::string(5000, '[') +
                   std::string(5000, ']') + "}");
  std::string c, s = "old", g = "old";
  EXPECT_FALSE(db_->GetVersion(c, s, g));
  EXPECT_EQ(s, "");
}

}  // namespace
}  // namespace dvk_test
