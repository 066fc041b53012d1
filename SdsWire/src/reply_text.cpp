/*
 * Writes the service's replies straight into compact JSON text, without building a tree. A find
 * reply grows in order: FindHead opens it, FindReply::Add appends items while the frame with its
 * tail still fits the limit, and Finish closes it. SingleItemFindReplyBytes measures a one-item
 * frame with the same helpers, so both agree on sizes.
 */
#include "sdswire/reply_text.h"

#include "sdswire/compact_json.h"

namespace sdswire {
namespace {

// The service's replies keep zero bytes, as \u0000 (keys, collections and messages too).
void AppendString(const std::string& text, std::string& out) {
  AppendCompactString(text.data(), text.data() + text.size(), out, ZeroByte::kEscaped);
}

// Appends "name": after open (the '{' or ',' that comes before a member).
void AppendName(char open, const char* name, std::string& out) {
  out += open;
  out += '"';
  // Copied without escaping, so a name must hold no quote, backslash or control byte.
  out += name;
  out += "\":";
}

// Appends ,"_ERROR":"SUCCESS" (open is the ',' or '{' before it).
void AppendSuccess(char open, std::string& out) {
  AppendName(open, kErrorMember, out);
  out += '"';
  out += ErrorCodeText(ErrorCode::kSuccess);
  out += '"';
}

// ],"_ERROR":"SUCCESS"}
const std::string& FindTail() {
  // Built on first use and never freed, so the reference stays valid even while other statics are
  // destroyed at exit.
  static const std::string* tail = [] {
    std::string* text = new std::string("]");
    AppendSuccess(',', *text);
    *text += '}';
    return text;
  }();
  return *tail;
}

// {"_COLLECTION":c,"_DATA":[
std::string FindHead(const std::string& collection) {
  std::string head;
  AppendName('{', kCollectionMember, head);
  AppendString(collection, head);
  AppendName(',', kDataMember, head);
  head += '[';
  return head;
}

// {"_DATA":value,"_KEY":key}; the two names written once, for the many items of a reply.
void AppendFindItem(const std::string& key, const std::string& value, std::string& out) {
  static const std::string* const names = [] {
    std::string* texts = new std::string[2];
    AppendName('{', kDataMember, texts[0]);
    AppendName(',', kKeyMember, texts[1]);
    return texts;
  }();
  out += names[0];
  // Goes in unquoted and unescaped: value must already be JSON text, unlike key.
  out += value;
  out += names[1];
  AppendString(key, out);
  out += '}';
}

}  // namespace

std::string ErrorReply(ErrorCode code, const std::string& message) {
  std::string reply;
  AppendName('{', kErrorMember, reply);
  reply += '"';
  reply += ErrorCodeText(code);
  reply += '"';
  if (!message.empty()) {
    AppendName(',', kMessageMember, reply);
    AppendString(message, reply);
  }
  reply += '}';
  return reply;
}

std::string SuccessReply() {
  std::string reply;
  AppendSuccess('{', reply);
  reply += '}';
  return reply;
}

std::string VersionReply(const std::string& version, const std::string& guid) {
  std::string reply;
  AppendName('{', kDataMember, reply);
  AppendString(version, reply);
  AppendSuccess(',', reply);
  AppendName(',', kSdsGuidMember, reply);
  AppendString(guid, reply);
  reply += '}';
  return reply;
}

FindReply::FindReply(const std::string& collection, std::size_t max_bytes)
    : text_(FindHead(collection)), max_bytes_(max_bytes) {}

bool FindReply::Add(const std::string& key, const std::string& value) {
  const std::size_t mark = text_.size();
  if (!first_) text_ += ',';
  AppendFindItem(key, value, text_);
  // The tail is counted now so that Finish can always add it within the limit. With a 21-byte tail
  // and a limit of 100, an item bringing the text to 79 bytes fits, and one bringing it to 80 is
  // taken off again, comma included.
  if (text_.size() + FindTail().size() > max_bytes_) {
    text_.resize(mark);
    return false;
  }
  first_ = false;
  return true;
}

std::string FindReply::Finish() {
  text_ += FindTail();
  // Moves the text out, so this must be the last call on the object.
  return std::move(text_);
}

// Gives the size that Add compares with its limit for a first item.
std::size_t SingleItemFindReplyBytes(const std::string& collection, const std::string& key,
                                     const std::string& value) {
  std::string frame = FindHead(collection);
  AppendFindItem(key, std::string(), frame);  // the value's length is added, not copied
  return frame.size() + value.size() + FindTail().size();
}

}  // namespace sdswire
