// The product-information operations: their requests, refusals and reading of replies.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "handle_fixture.h"
#include "record_matchers.h"

namespace dvk_test {
namespace {

using ProdInfoTest = HandleTest;
using DRVL_SDS::ProductInfo;

// These tests drive the product-information calls of db_ against a scripted transport_, which
// hands out queued replies in order and keeps the text of each request. A test queues its replies
// first, in the order the operation will send its requests, then checks the return value, the
// request texts and the list passed in. Requests are compared as whole strings, so member order
// and escaping count as much as content. The recorded requests add up over a test, so later counts
// include earlier calls.
constexpr const char* kListRequest =
    R"({"_COLLECTION":"_ProdInfo","_COMMAND":"FIND","_KEY":"","_PROJECTION":{"_UPIValue":"1"},)"
    R"("_PROTOCOL":"SDS-V1","_QUERY":{"_UPIValue":""}})";

// Collection and key go in without JSON escaping, so pass only text that needs none; the & in keys
// such as A&B&C may stand as it is.
std::string DeleteRequest(const std::string& collection, const std::string& key) {
  return R"({"_COLLECTION":")" + collection + R"(","_COMMAND":"DELETE","_KEY":")" + key +
         R"(","_PROTOCOL":"SDS-V1"})";
}

TEST_F(ProdInfoTest, AddProductInfoCreatesTheValueUnderTheKey) {
  struct Case {
    ProductInfo info;
    const char* request;
  } cases[] = {
      {{"A", "B", "C", "D"},
       R"({"_COLLECTION":"_ProdInfo","_COMMAND":"CREATE","_KEY":"A&B&C","_PROTOCOL":"SDS-V1",)"
       R"("_VALUE":"{\"_UPIValue\":\"A&B&C&D\"}"})"},
      {{"A", "B", "C", "\xC3\xA9"},
       R"({"_COLLECTION":"_ProdInfo","_COMMAND":"CREATE","_KEY":"A&B&C","_PROTOCOL":"SDS-V1",)"
       "\"_VALUE\":\"{\\\"_UPIValue\\\":\\\"A&B&C&\xC3\xA9\\\"}\"}"},
  };
  for (const Case& c : cases) {
    transport_.Reply(kSuccessReply);
    EXPECT_TRUE(db_->AddProductInfo(c.info));
    EXPECT_EQ(transport_.last_request(), c.request);
  }
  // A well-formed request still yields false when the reply's _ERROR is not SUCCESS.
  transport_.Reply(R"({"_ERROR":"ALREADY_EXISTS"})");
  EXPECT_FALSE(db_->AddProductInfo({"A", "B", "C", "D"}));
}

// Each part is tried empty, then with a quote, a backslash or an ampersand. The fourth part is
// checked as strictly as the three that make the key.
TEST_F(ProdInfoTest, AddProductInfoRefusesWithoutSending) {
  for (const ProductInfo& info : std::vector<ProductInfo>{{"", "B", "C", "D"},
                                                          {"A", "", "C", "D"},
                                                          {"A", "B", "", "D"},
                                                          {"A", "B", "C", ""},
                                                          {"A\"", "B", "C", "D"},
                                                          {"A", "B\\", "C", "D"},
                                                          {"A", "B", "\"}", "D"},
                                                          {"A", "B", "C", R"(D","x":")"},
                                                          {"A", "B", "C", "\\u0041"},
                                                          // "&" would give the key of A, B&C
                                                          {"A&B", "C", "D", "E"},
                                                          {"A", "B&C", "D", "E"},
                                                          {"A", "B", "&", "D"},
                                                          {"A", "B", "C", "D&E"}}) {
    EXPECT_FALSE(db_->AddProductInfo(info));
  }
  // No reply is scripted, so a request that was sent would fail and return false as well. Only the
  // empty request list tells a refusal from a failed exchange.
  EXPECT_TRUE(transport_.requests().empty());
}

// Fourteen records go in and four come out. Only the first array element counts: the pair A&B and
// C&D is not joined, and a leading null is not passed over in favour of the text behind it. A
// value of another shape, a missing _UPIValue or a missing _DATA skips that record without failing
// the call.
TEST_F(ProdInfoTest, ListProductInfoSplitsTheFirstUpiValueAtExactlyThreeAmpersands) {
  transport_.Reply(R"({"_ERROR":"SUCCESS","_COLLECTION":"_ProdInfo","_DATA":[)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":["A&B&C&D"]}},)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":["&&&"]}},)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":["E&F&G&H","X&Y&Z&W"]}},)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":["X&&Z&"]}},)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":["A&B&C"]}},)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":["A&B&C&D&E"]}},)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":["A&B","C&D"]}},)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":"A&B&C&D"}},)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":null}},)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":[]}},)"
                   R"({"_KEY":"k","_DATA":{"_UPIValue":[null,"A&B&C&D"]}},)"
                   R"({"_KEY":"k","_DATA":{"other":["A&B&C&D"]}},)"
                   R"({"_KEY":"k","_DATA":["A&B&C&D"]},)"
                   R"({"_KEY":"k"}]})");
  // The entry already in the list must survive, since results are appended and the list is not
  // cleared first.
  std::vector<ProductInfo> infos{{"kept", "", "", ""}};
  EXPECT_TRUE(db_->ListProductInfo(infos));
  EXPECT_EQ(transport_.requests(), std::vector<std::string>{kListRequest});
  // Empty parts are kept when reading, though adding refuses them: &&& gives four empty parts, and
  // X&&Z& gives X, empty, Z, empty.
  EXPECT_EQ(infos, (std::vector<ProductInfo>{{"kept", "", "", ""},
                                             {"A", "B", "C", "D"},
                                             {"", "", "", ""},
                                             {"E", "F", "G", "H"},
                                             {"X", "", "Z", ""}}));
}

// Nothing is deduplicated: the same reply read twice leaves two equal entries, so a caller wanting
// a fresh list must clear it.
TEST_F(ProdInfoTest, ListProductInfoAppendsOnEveryCallAndKeepsTheListOnFailure) {
  const char* reply = R"({"_ERROR":"SUCCESS","_DATA":[{"_DATA":{"_UPIValue":["A&B&C&D"]}}]})";
  transport_.Reply(reply);
  transport_.Reply(reply);
  std::vector<ProductInfo> infos;
  EXPECT_TRUE(db_->ListProductInfo(infos));
  EXPECT_TRUE(db_->ListProductInfo(infos));
  EXPECT_EQ(infos.size(), 2u);

  // The failed reply carries a well-formed record on purpose: _ERROR has to be looked at before
  // any data is appended.
  transport_.Reply(R"({"_ERROR":"FAILED","_DATA":[{"_DATA":{"_UPIValue":["A&B&C&D"]}}]})");
  transport_.Fail();
  EXPECT_FALSE(db_->ListProductInfo(infos));
  EXPECT_FALSE(db_->ListProductInfo(infos));
  EXPECT_EQ(infos.size(), 2u);
}

// A number as first element raises, whereas null there is merely skipped. Records are appended one
// by one, so A&B&C&D is already in the list when the 7 is met, and E&F&G&H is never reached.
TEST_F(ProdInfoTest, ListProductInfoNonTextUpiRaisesAndKeepsWhatWasAppended) {
  transport_.Reply(R"({"_ERROR":"SUCCESS","_DATA":[{"_DATA":{"_UPIValue":["A&B&C&D"]}},)"
                   R"({"_DATA":{"_UPIValue":[7]}},{"_DATA":{"_UPIValue":["E&F&G&H"]}}]})");
  std::vector<ProductInfo> infos;
  EXPECT_THROW(db_->ListProductInfo(infos), std::runtime_error);
  EXPECT_EQ(infos, (std::vector<ProductInfo>{{"A", "B", "C", "D"}}));
}

// An asset belongs to the record when its upi is A&B&C itself or continues with another &. So U1,
// U3 and U6 go, while A&B&CD&X only shares leading characters and stays. Case matters (U9), and an
// asset without updateId (U7) or type (U8) is left alone.
TEST_F(ProdInfoTest, RemoveProductInfoRemovesTheRecordsOwnAssetsOnly) {
  transport_.Reply(kSuccessReply);
  transport_.Reply(R"({"_ERROR":"SUCCESS","_COLLECTION":"_Asset","_DATA":[)"
                   R"({"_DATA":{"type":"5","upi":"A&B&C&D","updateId":"U1"}},)"
                   R"({"_DATA":{"type":"5","upi":"A&B&CD&X","updateId":"U2"}},)"
                   R"({"_DATA":{"type":"5","upi":"A&B&C&X","updateId":"U3"}},)"
                   R"({"_DATA":{"type":"5","upi":"A&B","updateId":"U4"}},)"
                   R"({"_DATA":{"type":"5","upi":"X&A&B&C","updateId":"U5"}},)"
                   R"({"_DATA":{"type":"5","upi":"A&B&C","updateId":"U6"}},)"
                   R"({"_DATA":{"type":"5","upi":"A&B&C&D","id":"U7"}},)"
                   R"({"_DATA":{"upi":"A&B&C&D","updateId":"U8"}},)"
                   R"({"_DATA":{"type":"5","upi":"a&b&c&d","updateId":"U9"}}]})");
  // The asset deletions are not scripted and fail: that changes nothing about the result.
  EXPECT_TRUE(db_->RemoveProductInfo({"A", "B", "C", "ignored"}));
  // The order is fixed: the record first, then the asset listing, then one deletion per match in
  // listing order. An asset's key is its type and updateId, as in 5&U1. A failed deletion does not
  // stop the ones after it.
  EXPECT_EQ(transport_.requests(),
            (std::vector<std::string>{
                DeleteRequest("_ProdInfo", "A&B&C"),
                R"({"_COLLECTION":"_Asset","_COMMAND":"FIND","_KEY":"","_PROTOCOL":"SDS-V1",)"
                R"("_QUERY":{"type":"5"}})",
                DeleteRequest("_Asset", "5&U1"), DeleteRequest("_Asset", "5&U3"),
                DeleteRequest("_Asset", "5&U6")}));
}

// Only the three key parts are checked here. The fourth may be empty, unlike when adding, because
// it plays no part in the key.
TEST_F(ProdInfoTest, RemoveProductInfoChecksAndStopsWhenTheRecordStays) {
  EXPECT_FALSE(db_->RemoveProductInfo({"", "B", "C", "D"}));
  EXPECT_FALSE(db_->RemoveProductInfo({"A", "", "C", "D"}));
  EXPECT_FALSE(db_->RemoveProductInfo({"A", "B", "", "D"}));
  // A, B&C, D would delete the record of A&B, C, D and the assets of A&B&C&D.
  EXPECT_FALSE(db_->RemoveProductInfo({"A", "B&C", "D", ""}));
  EXPECT_FALSE(db_->RemoveProductInfo({"A&B", "C", "D", ""}));
  EXPECT_FALSE(db_->RemoveProductInfo({"A", "B", "C&", ""}));
  EXPECT_TRUE(transport_.requests().empty());

  // When the record could not be deleted, the assets are not even listed, so one request is all
  // that goes out.
  transport_.Reply(R"({"_ERROR":"NOT_FOUND"})");
  EXPECT_FALSE(db_->RemoveProductInfo({"A", "B", "C", ""}));
  EXPECT_EQ(transport_.requests(), std::vector<std::string>{DeleteRequest("_ProdInfo", "A&B&C")});

  // Record deleted, asset listing failed: true, and nothing more is sent.
  transport_.Reply(kSuccessReply);
  transport_.Fail();
  EXPECT_TRUE(db_->RemoveProductInfo({"A", "B", "C", ""}));
  // The count covers the whole test: one DELETE from the NOT_FOUND call, then the DELETE and the
  // failed FIND of this one.
  EXPECT_EQ(transport_.requests().size(), 3u);
}

// The object used as upi raises only when the walk reaches U2. By then the record and asset U1
// have been deleted, and the exception does not undo that.
TEST_F(ProdInfoTest, RemoveProductInfoNonTextUpiRaisesAfterTheRecordIsGone) {
  transport_.Reply(kSuccessReply);
  transport_.Reply(R"({"_ERROR":"SUCCESS","_DATA":[)"
                   R"({"_DATA":{"type":"5","upi":"A&B&C&D","updateId":"U1"}},)"
                   R"({"_DATA":{"type":"5","upi":{"a":1},"updateId":"U2"}}]})");
  // This third reply answers the deletion of U1, which comes before the bad record is read.
  transport_.Reply(kSuccessReply);
  EXPECT_THROW(db_->RemoveProductInfo({"A", "B", "C", "D"}), std::runtime_error);
  EXPECT_EQ(transport_.requests().size(), 3u);
  EXPECT_EQ(transport_.last_request(), DeleteRequest("_Asset", "5&U1"));
}

}  // namespace
}  // namespace dvk_test
