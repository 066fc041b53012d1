// With no service to reach, the wire log shows exactly what every generic operation sends,
// and that refused calls send nothing.
#include <gtest/gtest.h>

#include "DvKelvaneSvcInt.h"
#include "dvk_test/temp_dir.h"
#include "handle_fixture.h"
#include "link/transport.h"

namespace dvk_test {
namespace {

// Puts itself in place as the process's transport for its own lifetime and puts the former one
// back at the end, so such objects must be nested, not overlapped.
class FailingTransport : public DRVL_SDS::link::Transport {
 public:
  FailingTransport() : previous_(DRVL_SDS::link::SetTransportForTesting(this)) {}
  ~FailingTransport() override { DRVL_SDS::link::SetTransportForTesting(previous_); }
  // Every exchange fails and the reply is left untouched.
  bool Transact(const std::string&, std::string&) override { return false; }

 private:
  DRVL_SDS::link::Transport* previous_;
};

TEST(UnreachableService, WireLogHoldsEachRequestAndNothingForRefusals) {
  FailingTransport transport;
  TempDir dir;
  Handle db = NewHandle();
  const std::string log = dir.File("wire.log");
  db->SetLogFile(log);
  // s and g start with marks of their own, so that the checks below can tell whether a failed
  // GetVersion changes them.
  std::string c, s = "s", g = "g";
  std::vector<DRVL_SDS::StoreItem> items;

  // Each of these five calls has one unacceptable argument. For QueryItems it is the lack of both
  // a key and a query.
  EXPECT_FALSE(db->FindItem("", "k"));
  EXPECT_FALSE(db->CreateItem("c", "k", "{"));
  EXPECT_FALSE(db->QueryItems("c", "", "", "", items));
  EXPECT_FALSE(db->UpdateItem({{"c", "k", {{"p", "$set", ""}}}}));
  EXPECT_FALSE(db->DeleteItem("c", ""));
  // Nothing is logged yet, so the text compared at the end comes from the six calls below alone.
  EXPECT_EQ(ReadFile(log), "");

  EXPECT_FALSE(db->GetVersion(c, s, g));
  EXPECT_FALSE(db->FindItem("c", "k"));
  EXPECT_FALSE(db->CreateItem("c", "k", "{}"));
  EXPECT_FALSE(db->DeleteItem("c", "k"));
  EXPECT_FALSE(db->QueryItems("c", "", "{\"a\":\"\"}", "", items));
  EXPECT_FALSE(db->UpdateItem({}));
  // GetVersion fills its first argument even though the exchange failed, and leaves the other two
  // as they were.
  EXPECT_EQ(c, "1.0");
  EXPECT_EQ(s + g, "sg");
  // The leading newline ends the request's line, so each failed exchange takes two lines in the
  // log.
  const std::string failed = "\nSDK R:Communicate failed!!!\n";
  // QueryItems goes out as FIND with an empty key, and its query is embedded as an object, whereas
  // CreateItem's value is a quoted string.
  EXPECT_EQ(ReadFile(log),
            std::string("SDK S:{\"_COMMAND\":\"VERSION\",\"_PROTOCOL\":\"SDS-V1\"}") + failed +
                "SDK "
                "S:{\"_COLLECTION\":\"c\",\"_COMMAND\":\"FIND\",\"_KEY\":\"k\",\"_PROTOCOL\":\"SDS-"
                "V1\"}" +
                failed +
                "SDK "
                "S:{\"_COLLECTION\":\"c\",\"_COMMAND\":\"CREATE\",\"_KEY\":\"k\",\"_PROTOCOL\":"
                "\"SDS-V1\",\"_VALUE\":\"{}\"}" +
                failed +
                "SDK "
                "S:{\"_COLLECTION\":\"c\",\"_COMMAND\":\"DELETE\",\"_KEY\":\"k\",\"_PROTOCOL\":"
                "\"SDS-V1\"}" +
                failed +
                "SDK "
                "S:{\"_COLLECTION\":\"c\",\"_COMMAND\":\"FIND\",\"_KEY\":\"\",\"_PROTOCOL\":\"SDS-"
                "V1\",\"_QUERY\":{\"a\":\"\"}}" +
                failed +
                "SDK S:{\"_COMMAND\":\"UPDATE\",\"_PROTOCOL\":\"SDS-V1\",\"_UPDATE\":null}" +
                failed);
  // The log path outlives the handle it was set through. Without this reset, later tests would go
  // on logging into this test's folder.
  DRVL_SDS::link::ResetLogFilePath();
}

}  // namespace
}  // namespace dvk_test
