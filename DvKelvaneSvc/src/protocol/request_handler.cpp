/*
 * Answers one JSON request text with one JSON reply text, working on the item store. Handle first
 * tries two short ways, an exact match for the version request and a scan for a compactly written
 * CREATE, and gives everything else to AnswerParsed. That parses the request, checks the protocol
 * and command, and lets an Exchange carry the command out. Failures travel back as a Status, and
 * Handle alone turns them into an error reply, so the other functions need not write one.
 */
#include "protocol/request_handler.h"

#include <json/value.h>

#include <cstdint>
#include <exception>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "sdswire/compact_json.h"
#include "sdswire/compact_scan.h"
#include "sdswire/json_read.h"
#include "sdswire/protocol.h"
#include "sdswire/reply_text.h"
#include "store/member_path.h"
#include "store/projection.h"
#include "store/query.h"
#include "store/query_modifiers.h"
#include "store/request_limits.h"
#include "store/stored_json.h"

namespace dvksvc {
namespace {

using sdswire::FindReply;

// The version request as the library writes it, answered without parsing.
const std::string& VersionRequestText() {
  // Built once, on the first call, even when several threads arrive together. It is never freed,
  // so the reference returned stays valid until the process ends.
  static const std::string* text =
      new std::string(sdswire::ToCompactJson(sdswire::NewRequest(sdswire::kVersionCommand)));
  return *text;
}

Status BadRequest(std::string message) {
  return Status::Error(ErrorCode::kBadRequest, std::move(message));
}

Status BadUpdate(std::string message) {
  return Status::Error(ErrorCode::kBadUpdate, std::move(message));
}

std::string DeeperThanServed() {
  return "deeper than " + std::to_string(kMaxNesting) + " levels, the most served";
}

// "what holds count name; at most kMaxMembers are served" when count is over the limit.
bool OverMemberLimit(std::size_t count, const std::string& what, const char* name,
                     std::string& message) {
  // A count equal to kMaxMembers still passes, and message is written only when the answer is
  // true.
  if (count <= kMaxMembers) return false;
  message = what + " holds " + std::to_string(count) + " " + name + "; at most " +
            std::to_string(kMaxMembers) + " are served";
  return true;
}

// Reads the string member name of object into out.
Status ReadString(const Json::Value& object, const char* name, bool non_empty, std::string& out) {
  const Json::Value& member = sdswire::Member(object, name);
  // A member that is present but JSON null is reported as missing too.
  if (member.isNull()) return BadRequest(std::string("\"") + name + "\" is missing");
  if (!member.isString()) return BadRequest(std::string("\"") + name + "\" is not a string");
  out = sdswire::ReadText(member);
  // Callers pass non_empty as false where an empty string has a meaning or is judged later, as for
  // the key of a FIND.
  if (non_empty && out.empty()) return BadRequest(std::string("\"") + name + "\" is empty");
  return Status::Ok();
}

// Reads request when it is a CREATE written compact, as the library writes one, whose
// "_VALUE" is written compact too: its collection, key and value into the three texts.
// False for any other request. What it takes, the parse below reads as the same texts and
// the same value, whose stored form is its text as sent; so the store's answer is the same
// either way, and every request refused on the way is one that the parse answers.
bool ReadWrittenCreate(const std::string& request, std::string& collection, std::string& key,
                       std::string& value) {
  // The order matters: written[i] receives the text of kNames[i], and the return expression below
  // picks its texts by index, 0 for the collection and 3 for the protocol.
  static const std::string_view kNames[] = {sdswire::kCollectionMember, sdswire::kCommandMember,
                                            sdswire::kKeyMember, sdswire::kProtocolMember,
                                            sdswire::kValueMember};
  std::string_view written[5];
  if (!sdswire::ScanMemberTexts(request, kNames, 5, written)) return false;
  std::string protocol;
  std::string command;
  // The chain stops at the first test that fails, so the three output texts may be partly filled
  // on false; Handle does not use them then. An empty collection or key is turned down here so
  // that the parse can name the fault. "_VALUE" is JSON text inside a JSON string: "{\"a\":1}" is
  // first unescaped to {"a":1} and then checked for compact form.
  return sdswire::ReadWrittenString(written[3], protocol) && protocol == sdswire::kProtocolName &&
         sdswire::ReadWrittenString(written[1], command) && command == sdswire::kCreateCommand &&
         sdswire::ReadWrittenString(written[0], collection) && !collection.empty() &&
         sdswire::ReadWrittenString(written[2], key) && !key.empty() &&
         sdswire::ReadWrittenString(written[4], value) && sdswire::IsWrittenCompact(value);
}

}  // namespace

// One request being answered: the parsed document and the reply made for it.
class RequestHandler::Exchange {
 public:
  // Keeps references to the handler and the request, so both must outlive the object; AnswerParsed
  // holds it as a local beside the document.
  Exchange(const RequestHandler& handler, const Json::Value& request, ReplyRoom* room)
      : handler_(handler), request_(request), room_(room) {}

  // The command names are compared exactly, including case. A version request arrives here when
  // its text differs from the one that Handle compares. reply_ is set only on the way to an OK
  // status.
  Status Answer(const std::string& command) {
    if (command == sdswire::kVersionCommand) {
      reply_ = handler_.version_reply_;
      return Status::Ok();
    }
    if (command == sdswire::kFindCommand) return Find();
    if (command == sdswire::kCreateCommand) return Create();
    if (command == sdswire::kDeleteCommand) return Delete();
    if (command == sdswire::kUpdateCommand) return Update();
    return Status::Error(ErrorCode::kUnknownCommand, "unknown command \"" + command + "\"");
  }

  // Moves the reply out, so it is to be called once, after Answer has returned OK.
  std::string TakeReply() { return std::move(reply_); }

 private:
  // Answers a FIND in one of two ways: with a key it reads one item and applies the query to it
  // here, and without one it lets the store run the query. Each way can list items, count them, or
  // count them by the value at a path.
  Status Find() {
    std::string why;
    // The room for the reply is reserved before anything is read from the store, so a request that
    // cannot have it is refused with no work done.
    if (room_ != nullptr && !room_->Reserve(handler_.FindReplyReservation(), why)) {
      return Status::Error(ErrorCode::kTooLarge, why);
    }
    std::string collection;
    std::string key;
    Status status = ReadString(request_, sdswire::kCollectionMember, true, collection);
    // An empty key is accepted and selects by query, but the member itself must still be present
    // as a string.
    if (status.ok()) status = ReadString(request_, sdswire::kKeyMember, false, key);
    if (!status.ok()) return status;

    const Json::Value& query_member = sdswire::Member(request_, sdswire::kQueryMember);
    const Json::Value& projection_member = sdswire::Member(request_, sdswire::kProjectionMember);
    Projection projection;
    if (!projection_member.isNull()) {
      status = Projection::FromJson(projection_member, projection);
      if (!status.ok()) return status;
    }
    Query query;
    // With no key the query is read even when it is absent, so Query::FromJson decides what a null
    // query means. With a key and no query, the default Query stays and its modifiers apply.
    const bool has_query = !query_member.isNull() || key.empty();
    if (has_query) {
      status = Query::FromJson(query_member, query);
      if (!status.ok()) return status;
    }

    // A reference into query, which must therefore stay alive and unchanged to the end of this
    // method.
    const QueryModifiers& modifiers = query.modifiers();
    FindReply reply(collection, handler_.store_.max_reply_bytes());
    if (!key.empty()) {
      std::string value;
      status = handler_.store_.Get(collection, key, value);
      if (!status.ok()) return status;
      Json::Value document;
      sdswire::ParseJson(value, document);
      // Without a query the item always matches. With one, both the conditions on the document and
      // the modifiers' test of the key must hold.
      const bool matches = !has_query || (query.Matches(document) && modifiers.Admits(key));
      if (modifiers.ListsItems()) {
        if (!matches) {
          // Only a listing treats a mismatch as an error. A count answers 0 for it, and a count by
          // value returns an empty list.
          return Status::Error(ErrorCode::kNotFound, "the item does not match the query");
        }
        if (!AddShaped(reply, projection, key, value)) return TooLarge();
      } else if (modifiers.count) {
        reply.Add(kCountKey, matches ? "1" : "0");
      } else if (matches) {
        // What remains is the count by value. The value found at the path becomes the item's key
        // with the count 1; a document without that path adds nothing.
        if (const Json::Value* found = FindAtPath(document, modifiers.count_by_names)) {
          if (!reply.Add(ToStoredJson(*found), "1")) return TooLarge();
        }
      }
    } else if (modifiers.count) {
      std::uint64_t count = 0;
      status = handler_.store_.Count(collection, query, count);
      if (!status.ok()) return status;
      reply.Add(kCountKey, std::to_string(count));
    } else if (modifiers.has_count_by) {
      ValueCounts counts;
      status = handler_.store_.CountBy(collection, query, counts);
      if (!status.ok()) return status;
      for (const auto& [text, count] : counts) {
        // Counts by value are not paged: if one entry does not fit, the whole request is refused
        // rather than answered in part.
        if (!reply.Add(text, std::to_string(count))) return TooLarge();
      }
    } else {
      // With "$limit" a page ends before the reply would pass its limit; without, every item
      // must fit.
      std::size_t added = 0;
      bool too_large = false;
      // The callback returns true to go on and false to stop at an item that does not fit.
      // AddShaped has left that item out, so the reply still holds the whole items before it.
      status = handler_.store_.Find(collection, query,
                                    [&](const std::string& item_key, const std::string& value) {
                                      if (AddShaped(reply, projection, item_key, value)) {
                                        ++added;
                                        return true;
                                      }
                                      // If four items fit and the fifth does not, a query with a
                                      // limit of 10 returns the four as a page, and one without a
                                      // limit is refused. If even the first does not fit, a limit
                                      // does not help: an empty page would give the client no key
                                      // to go on from.
                                      too_large = modifiers.limit == 0 || added == 0;
                                      return false;
                                    });
      if (!status.ok()) return status;
      if (too_large) return TooLarge();
    }
    reply_ = reply.Finish();
    return Status::Ok();
  }

  // Adds the reply's form of a stored value to reply: whole, or its projection. A whole
  // value goes in as stored, without a copy of its own.
  static bool AddShaped(FindReply& reply, const Projection& projection, const std::string& key,
                        const std::string& value) {
    // The common case skips parsing altogether. With a projection the value is parsed, reduced and
    // written out again, so the size limit applies to the reduced text.
    if (projection.empty()) return reply.Add(key, value);
    Json::Value document;
    sdswire::ParseJson(value, document);
    return reply.Add(key, ToStoredJson(projection.Apply(document)));
  }

  static Status TooLarge() {
    return Status::Error(ErrorCode::kTooLarge,
                         "the items found do not fit in one reply; ask for fewer, or for pages "
                         "with \"$limit\" and \"$after\"");
  }

  // Handles each CREATE that ReadWrittenCreate did not take, including the faulty ones, for which
  // it finds the error to report.
  Status Create() {
    std::string collection;
    std::string key;
    std::string text;
    Status status = ReadString(request_, sdswire::kCollectionMember, true, collection);
    if (status.ok()) status = ReadString(request_, sdswire::kKeyMember, true, key);
    // An empty value gets past this check and is left to the JSON parser below.
    if (status.ok()) status = ReadString(request_, sdswire::kValueMember, false, text);
    if (!status.ok()) return status;
    Json::Value value;
    // The value's nesting is measured here because, in the request, it was only a string. Too deep
    // counts as a bad request, while text that is not JSON counts as a bad value.
    switch (sdswire::ParseJsonNestedAtMost(text, kMaxNesting, value)) {
      case sdswire::ParseOutcome::kParsed:
        break;
      case sdswire::ParseOutcome::kTooDeep:
        return BadRequest(std::string("\"") + sdswire::kValueMember + "\" nests " +
                          DeeperThanServed());
      case sdswire::ParseOutcome::kNotJson:
        return Status::Error(ErrorCode::kBadValue,
                             std::string("\"") + sdswire::kValueMember + "\" is not JSON text");
    }
    // The stored text is written anew from the parsed value, so spacing in the client's text does
    // not reach the store.
    return Done(handler_.store_.Create(collection, key, value, ToStoredJson(value)));
  }

  Status Delete() {
    std::string collection;
    std::string key;
    Status status = ReadString(request_, sdswire::kCollectionMember, true, collection);
    if (status.ok()) status = ReadString(request_, sdswire::kKeyMember, true, key);
    if (!status.ok()) return status;
    return Done(handler_.store_.Delete(collection, key));
  }

  // Reads and checks the whole request into changes before the store is called once with all of
  // them, so a fault in the last item means that none has been applied.
  Status Update() {
    std::vector<ItemChange> changes;
    // A missing or null member has size 0 and runs through the loop without a pass, so the store
    // is called with an empty list.
    const Json::Value& items = sdswire::Member(request_, sdswire::kUpdateMember);
    if (!items.isNull() && !items.isArray())
      return BadRequest(std::string("\"") + sdswire::kUpdateMember + "\" is not an array");
    std::string message;
    // Checked before the loop, so that an oversized request is refused before its items are
    // copied.
    if (OverMemberLimit(items.size(), std::string("\"") + sdswire::kUpdateMember + "\"",
                        "item updates", message)) {
      return BadUpdate(message);
    }
    for (const Json::Value& item : items) {
      if (!item.isObject()) return BadRequest("an item update is not an object");
      ItemChange change;
      Status status = ReadString(item, sdswire::kCollectionMember, true, change.collection);
      if (status.ok()) status = ReadString(item, sdswire::kKeyMember, true, change.key);
      if (status.ok()) status = ReadOperations(item, change.operations);
      if (!status.ok()) return status;
      changes.push_back(std::move(change));
    }
    return Done(handler_.store_.Update(changes));
  }

  // Appends an item's operations to out in the order sent. They stand under the same member name
  // as the item list itself, one level down. An item without the member gets no operations and is
  // still passed to the store.
  static Status ReadOperations(const Json::Value& item, std::vector<FieldOperation>& out) {
    const Json::Value& operations = sdswire::Member(item, sdswire::kUpdateMember);
    if (!operations.isNull() && !operations.isArray()) {
      return BadRequest(std::string("an item's \"") + sdswire::kUpdateMember +
                        "\" is not an array");
    }
    std::string message;
    if (OverMemberLimit(operations.size(),
                        std::string("an item's \"") + sdswire::kUpdateMember + "\"", "operations",
                        message)) {
      return BadUpdate(message);
    }
    for (const Json::Value& operation : operations) {
      if (!operation.isObject()) return BadRequest("an operation is not an object");
      std::string path;
      std::string name;
      Status status = ReadString(operation, sdswire::kJsonPathMember, true, path);
      if (status.ok()) status = ReadString(operation, sdswire::kOperatorMember, true, name);
      if (!status.ok()) return status;
      FieldOperation field;
      if (!ParseUpdateOperator(name, field.op)) {
        return BadUpdate("unknown operator " + ShownPath(name));
      }
      const Json::Value& new_value = sdswire::Member(operation, sdswire::kNewValueMember);
      // An operator that takes a new value must have one, and ReadString reports it when missing.
      // For the others it may be left out, but if it is there it must be a string.
      if (!new_value.isNull() || sdswire::TakesNewValue(field.op)) {
        status = ReadString(operation, sdswire::kNewValueMember, false, field.new_value);
        if (!status.ok()) return status;
      }
      status = CheckPathMembers(path, ErrorCode::kBadUpdate);
      if (!status.ok()) return status;
      // A set puts a string inside the objects of the path; a push an array there first.
      const std::size_t nesting = PathMemberCount(path) + (field.op == UpdateOperator::kPush);
      // The comparison for a push adds as 1: a path with a member count of 3 gives 3 for a set and
      // 4 for a push. A nesting equal to kMaxNesting is still accepted.
      if (nesting > kMaxNesting) {
        return BadUpdate(name + " at " + ShownPath(path) + " would nest the item " +
                         DeeperThanServed());
      }
      field.names = SplitPath(path);
      // Splitting can yield empty names. One of them refuses the whole request, not just this
      // operation.
      for (const std::string& member : field.names) {
        if (member.empty()) {
          return BadUpdate("path " + ShownPath(path) + " has an empty member name");
        }
      }
      out.push_back(std::move(field));
    }
    return Status::Ok();
  }

  // Gives the writing commands their common ending: the fixed success text on OK, and otherwise
  // the store's status unchanged for Handle to report.
  Status Done(Status status) {
    if (status.ok()) reply_ = sdswire::SuccessReply();
    return status;
  }

  const RequestHandler& handler_;
  const Json::Value& request_;
  ReplyRoom* const room_;  // null: replies are not budgeted
  std::string reply_;
};

// The version reply is made once here and copied for each request. Its initializer reads store_,
// so store_ must be declared before version_reply_ in the class, since members are initialized in
// the order of declaration.
RequestHandler::RequestHandler(ItemStore& store, std::string version)
    : store_(store), version_reply_(sdswire::VersionReply(version, store_.guid())) {}

std::string RequestHandler::Handle(const std::string& request, RequestOutcome* outcome,
                                   ReplyRoom* room) const {
  RequestOutcome local;
  // The caller may pass no outcome; the code below then fills a local one and need not test for
  // null. The reset that follows clears what an earlier request left in a reused object.
  RequestOutcome& result = outcome != nullptr ? *outcome : local;
  result = RequestOutcome();
  // The whole text must match byte for byte. This way returns before the parser and the store are
  // touched.
  if (request == VersionRequestText()) {
    result.command = sdswire::kVersionCommand;
    return version_reply_;
  }
  std::string reply;
  try {
    std::string collection;
    std::string key;
    std::string value;
    if (ReadWrittenCreate(request, collection, key, value)) {
      result.command = sdswire::kCreateCommand;
      // The store gets the value's text as it was sent, because ReadWrittenCreate has found it
      // compact already. On failure reply stays empty and the error is written at the end.
      result.status = store_.Create(collection, key, value);
      if (result.status.ok()) reply = sdswire::SuccessReply();
    } else {
      reply = AnswerParsed(request, result, room);
    }
  } catch (const std::bad_alloc&) {
    // Parsing, the store or the reply could not get memory. The parsed request and the reply
    // begun are gone with the stack, and the store undid any write: the memory for the
    // error reply is there again.
    result.status = OutOfMemory();
  } catch (const std::exception& e) {
    // Everything below answers with a Status; what else still arrives here is the standard
    // library's, which is the service's failure as much as a store's.
    result.status = Status::Error(ErrorCode::kStoreError, e.what());
  }
  // Every failure ends here, whether it was returned or thrown, and replaces whatever reply there
  // was. The outcome keeps the same status for the caller.
  if (!result.status.ok()) reply = sdswire::ErrorReply(result.status.code, result.status.message);
  return reply;
}

// Returns the reply, or an empty string with the failure in result.status, from which Handle makes
// the error reply.
std::string RequestHandler::AnswerParsed(const std::string& request, RequestOutcome& result,
                                         ReplyRoom* room) const {
  Json::Value document;
  // Depth is limited while parsing. JSON text inside "_VALUE" is a plain string at this point and
  // adds no levels; Create measures it separately.
  const sdswire::ParseOutcome parsed =
      sdswire::ParseJsonNestedAtMost(request, kMaxNesting, document);
  if (parsed == sdswire::ParseOutcome::kTooDeep) {
    result.status = BadRequest("the request nests " + DeeperThanServed());
    return std::string();
  }
  if (parsed == sdswire::ParseOutcome::kNotJson) {
    result.status = BadRequest("the request is not JSON");
    return std::string();
  }
  // Valid JSON such as [1,2] or 7 ends here, since everything below reads members by name.
  if (!document.isObject()) {
    result.status = BadRequest("the request is not an object");
    return std::string();
  }
  std::string protocol;
  // The protocol is judged before the command, so a request with a foreign protocol gets that
  // answer even when its command is missing or unknown.
  result.status = ReadString(document, sdswire::kProtocolMember, true, protocol);
  if (result.status.ok() && protocol != sdswire::kProtocolName) {
    result.status = Status::Error(ErrorCode::kUnsupportedProtocol,
                                  "protocol \"" + protocol + "\" is not served");
  }
  // The command is read straight into the outcome before it is known to be a served one, so the
  // caller also sees an unknown command as it was sent.
  if (result.status.ok())
    result.status = ReadString(document, sdswire::kCommandMember, true, result.command);
  if (!result.status.ok()) return std::string();
  Exchange exchange(*this, document, room);
  result.status = exchange.Answer(result.command);
  // The reply is taken only on success; after a failure the Exchange may have got partway.
  return result.status.ok() ? exchange.TakeReply() : std::string();
}

}  // namespace dvksvc
