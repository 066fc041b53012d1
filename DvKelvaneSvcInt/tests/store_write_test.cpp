// CreateItem, DeleteItem and UpdateItem: their requests and refusals.
#include <gtest/gtest.h>

#include "handle_fixture.h"

namespace dvk_test {
namespace {

using WriteTest = HandleTest;
using DRVL_SDS::FieldUpdate;
using DRVL_SDS::ItemUpdate;

TEST_F(WriteTest, CreateItemSendsTheValueTextAsGiven) {
  struct Case {
    const char* value;
    const char* wire_value;
  } cases[] = {
      {R"({"id":"a"})", R"("{\"id\":\"a\"}")"},
      {"5", R"("5")"},
      {"[1, 2]", R"("[1, 2]")"},
      {"{ \"a\" : 1 } // note\n", R"("{ \"a\" : 1 } // note\n")"},
      {"\"\xC3\xA9\x01\"", "\"\\\"\xC3\xA9\\u0001\\\"\""},
  };
  for (const Case& c : cases) {
    transport_.Reply(kSuccessReply);
    EXPECT_TRUE(db_->CreateItem("_Asset", "5&x", c.value)) << c.value;
    // Comparing the whole text also fixes the member order, which is alphabetical, and the absence
    // of blanks between members.
    EXPECT_EQ(transport_.last_request(),
              std::string(R"({"_COLLECTION":"_Asset","_COMMAND":"CREATE","_KEY":"5&x",)") +
                  R"("_PROTOCOL":"SDS-V1","_VALUE":)" + c.wire_value + "}");
  }
  // The value 1 is acceptable, so the false here comes from the service's answer: an _ERROR other
  // than SUCCESS fails the call.
  transport_.Reply(R"({"_ERROR":"ALREADY_EXISTS"})");
  EXPECT_FALSE(db_->CreateItem("c", "k", "1"));
}

TEST_F(WriteTest, DeleteItemSendsCollectionAndKey) {
  // Replies are handed out in the order they are queued, so the first delete succeeds and the same
  // delete repeated then fails.
  transport_.Reply(kSuccessReply);
  transport_.Reply(R"({"_ERROR":"NOT_FOUND"})");
  EXPECT_TRUE(db_->DeleteItem("_ProdInfo", "A&B&C"));
  EXPECT_FALSE(db_->DeleteItem("_ProdInfo", "A&B&C"));
  EXPECT_EQ(
      transport_.requests()[0],
      R"({"_COLLECTION":"_ProdInfo","_COMMAND":"DELETE","_KEY":"A&B&C","_PROTOCOL":"SDS-V1"})");
}

TEST_F(WriteTest, CreateAndDeleteRefusalsSendNothing) {
  // Empty text, an unclosed object and a lone comment hold no complete JSON value. A comment after
  // a value is accepted, as the note case above shows.
  EXPECT_FALSE(db_->CreateItem("c", "k", ""));
  EXPECT_FALSE(db_->CreateItem("c", "k", "{"));
  EXPECT_FALSE(db_->CreateItem("c", "k", "// only a comment"));
  EXPECT_FALSE(db_->CreateItem("", "k", "1"));
  EXPECT_FALSE(db_->CreateItem("c", "", "1"));
  EXPECT_FALSE(db_->DeleteItem("", "k"));
  EXPECT_FALSE(db_->DeleteItem("c", ""));
  // False alone could also come from a failed exchange. The empty request list shows that the
  // arguments were turned down before anything was sent.
  EXPECT_TRUE(transport_.requests().empty());
}

TEST_F(WriteTest, UpdateItemRequests) {
  // An empty list is written as null, not [], both for the items and for the fields of one item. A
  // new value is sent as a string whatever it looks like, so 3 becomes "3" and {"j":1} is escaped.
  struct Case {
    std::vector<ItemUpdate> updates;
    const char* request;
  } cases[] = {
      {{}, R"({"_COMMAND":"UPDATE","_PROTOCOL":"SDS-V1","_UPDATE":null})"},
      {{{"_Asset", "5&a", {}}},
       R"({"_COMMAND":"UPDATE","_PROTOCOL":"SDS-V1","_UPDATE":[{"_COLLECTION":"_Asset","_KEY":"5&a","_UPDATE":null}]})"},
      {{{"_Asset",
         "5&a",
         {{"state", "$SET", "3"}, {"x.y", "$unset", ""}, {"l", "$push", "{\"j\":1}"}}},
        {"c", "k", {{"l", "$pull", "v"}}}},
       R"({"_COMMAND":"UPDATE","_PROTOCOL":"SDS-V1","_UPDATE":[)"
       R"({"_COLLECTION":"_Asset","_KEY":"5&a","_UPDATE":[)"
       R"({"_JSONPATH":"state","_NEWVALUE":"3","_OPERATOR":"$SET"},)"
       R"({"_JSONPATH":"x.y","_NEWVALUE":"","_OPERATOR":"$unset"},)"
       R"({"_JSONPATH":"l","_NEWVALUE":"{\"j\":1}","_OPERATOR":"$push"}]},)"
       R"({"_COLLECTION":"c","_KEY":"k","_UPDATE":[{"_JSONPATH":"l","_NEWVALUE":"v","_OPERATOR":"$pull"}]}]})"},
  };
  for (const Case& c : cases) {
    transport_.Reply(kSuccessReply);
    const std::vector<ItemUpdate> before = c.updates;
    EXPECT_TRUE(db_->UpdateItem(c.updates));
    EXPECT_EQ(transport_.last_request(), c.request);
    ASSERT_EQ(c.updates.size(), before.size());
  }
  // An empty update list is not refused locally: it goes out, and the service's error decides the
  // result.
  transport_.Reply(R"({"_ERROR":"BAD_UPDATE"})");
  EXPECT_FALSE(db_->UpdateItem({}));
}

TEST_F(WriteTest, EveryOperatorTextPassesUnchanged) {
  // Each operator is accepted all in lower case or all in upper case, and is sent in the spelling
  // given. Mixed case such as $Set is refused in the next test.
  for (const char* op : {"$set", "$SET", "$unset", "$UNSET", "$push", "$PUSH", "$pull", "$PULL"}) {
    transport_.Reply(kSuccessReply);
    EXPECT_TRUE(db_->UpdateItem({{"c", "k", {{"p", op, "v"}}}})) << op;
    // The quotes around the operator make the search match the whole member value, not a part of
    // it.
    EXPECT_NE(transport_.last_request().find(std::string("\"_OPERATOR\":\"") + op + "\""),
              std::string::npos);
  }
  transport_.Reply(kSuccessReply);
  EXPECT_TRUE(db_->UpdateItem({{"c", "k", {{"p", "$UNSET", ""}}}}));
}

TEST_F(WriteTest, UpdateItemRefusalsSendNothing) {
  const ItemUpdate good{"c", "k", {{"p", "$set", "v"}}};
  // In the first and last rows a good item comes first, so one bad entry must refuse the whole
  // list before any of it is sent. The other rows have one fault each: an empty collection or
  // path, an operator misspelt by case, missing $, leading space or emptiness, or an empty value
  // for an operator other than unset.
  const std::vector<std::vector<ItemUpdate>> refused = {
      {good, {"c", "", {}}},
      {{"", "k", {}}},
      {{"c", "k", {{"", "$set", "v"}}}},
      {{"c", "k", {{"p", "$Set", "v"}}}},
      {{"c", "k", {{"p", "set", "v"}}}},
      {{"c", "k", {{"p", " $set", "v"}}}},
      {{"c", "k", {{"p", "", "v"}}}},
      {{"c", "k", {{"p", "$set", ""}}}},
      {{"c", "k", {{"p", "$PUSH", ""}}}},
      {{"c", "k", {{"p", "$pull", ""}}}},
      {good, {"c", "k", {{"p", "$unset", ""}, {"q", "$inc", "1"}}}},
  };
  for (const std::vector<ItemUpdate>& updates : refused) EXPECT_FALSE(db_->UpdateItem(updates));
  EXPECT_TRUE(transport_.requests().empty());
}

}  // namespace
}  // namespace dvk_test
