/*
 * Builds reply texts by joining fixed JSON pieces with escaped strings, without a JSON tree.
 * FindReply opens its text in the constructor, grows it with Add and closes it in Finish, which is
 * called once.
 */
#include "protocol/reply_text.h"

#include "sdswire/compact_json.h"

namespace dvksvc {
namespace {

constexpr char kFindTail[] = R"(],"_ERROR":"SUCCESS"})";

void AppendString(const std::string& text, std::string& out) {
  sdswire::AppendCompactString(text.data(), text.data() + text.size(), out);
}

}  // namespace

std::string ErrorReply(const Status& status) {
  std::string reply = R"({"_ERROR":")";
  reply += ErrorCodeText(status.code);
  reply += '"';
  if (!status.message.empty()) {
    reply += R"(,"_MESSAGE":)";
    AppendString(status.message, reply);
  }
  reply += '}';
  return reply;
}

std::string SuccessReply() { return R"({"_ERROR":"SUCCESS"})"; }

std::string VersionReply(const std::string& version, const std::string& guid) {
  std::string reply = R"({"_DATA":)";
  AppendString(version, reply);
  reply += R"(,"_ERROR":"SUCCESS","_SDSGUID":)";
  AppendString(guid, reply);
  reply += '}';
  return reply;
}

FindReply::FindReply(const std::string& collection, std::size_t max_bytes) : max_bytes_(max_bytes) {
  text_ = R"({"_COLLECTION":)";
  AppendString(collection, text_);
  text_ += R"(,"_DATA":[)";
}

bool FindReply::Add(const std::string& key, const std::string& value) {
  const std::size_t mark = text_.size();
  if (!first_) text_ += ',';
  text_ += R"({"_DATA":)";
  // The value goes in unescaped, so it must already be valid JSON.
  text_ += value;
  text_ += R"(,"_KEY":)";
  AppendString(key, text_);
  text_ += '}';
  // The tail is 21 bytes without its terminating null. With max_bytes_ at 100 an item stays only
  // if the text is then at most 79 bytes, which leaves room for Finish.
  if (text_.size() + sizeof kFindTail - 1 > max_bytes_) {
    // Cutting back to mark also removes the comma.
    text_.resize(mark);
    return false;
  }
  first_ = false;
  return true;
}

std::string FindReply::Finish() {
  text_ += kFindTail;
  return std::move(text_);
}

}  // namespace dvksvc
