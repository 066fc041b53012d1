/*
 * Carries out calls on the store through the library's handle and turns a plain false into a
 * Failure that explains it. Each operation on the store builds a label and a RequestPattern, then
 * hands its library call to Run, directly or by way of Change. Run notes where the wire log ends,
 * makes the call, and on a false searches from there for the reply that fits the pattern. The log
 * is opened before the first call, and a shared lock held by running operations keeps
 * TrimPrivateLog from emptying it meanwhile. Launch bypasses Run, as it has no exchange to read.
 */
#include "operations/operations.h"

#include <exception>
#include <fstream>
#include <new>
#include <utility>

#include "last_reply.h"
#include "session.h"
#include "textcodec/utf16.h"

namespace dvkelvane {
namespace operations {
namespace {

const char kInterfaceName[] = "DvAppInfoDbV1";
const char kAssetCollection[] = "_Asset";
const char kProductCollection[] = "_ProdInfo";
const char kTooLarge[] = "TOO_LARGE";

// Type 5 and id U1 give 5&U1, the form that the request patterns and GetAsset's meaning use.
std::string AssetKey(const std::string& type, const std::string& id) { return type + "&" + id; }

std::string AssetLabel(const std::string& type, const std::string& id) {
  return "type " + Quoted(type) + ", id " + Quoted(id);
}

// upiPart4 is not part of the key: A, B, C, D give A&B&C, so products that differ only in the
// fourth part get the same key.
std::string ProductKey(const DRVL_SDS::ProductInfo& product) {
  return product.upiPart1 + "&" + product.upiPart2 + "&" + product.upiPart3;
}

// An UPDATE's items as its request names them.
std::vector<std::pair<std::string, std::string>> UpdatedItems(
    const std::vector<DRVL_SDS::ItemUpdate>& updates) {
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& update : updates) items.emplace_back(update.collection, update.key);
  return items;
}

// What to do about a TOO_LARGE: a FIND asks for less, a change stores less.
std::string TooLargeHint(const std::string& command) {
  if (command == "FIND") {
    return "ask for less at once: narrow the query with a filter, ask for a page (\"$limit\" "
           "and \"$after\"; --limit and --after on assets list), or start the service with a "
           "larger --max-reply-bytes";
  }
  return "store less at once: the service keeps no item larger than one reply, so make it "
         "smaller or start the service with a larger --max-reply-bytes";
}

// Run asks this only after a false from the library, so a reply that succeeded means the library
// itself said no, hence kLibraryVerdict.
FalseKind KindOf(ReplyOutcome outcome) {
  switch (outcome) {
    case ReplyOutcome::kNothingSent:
      return FalseKind::kNothingSent;
    case ReplyOutcome::kNoAnswer:
      return FalseKind::kNoAnswer;
    case ReplyOutcome::kRefused:
      return FalseKind::kRefused;
    case ReplyOutcome::kSucceeded:
      break;
  }
  return FalseKind::kLibraryVerdict;
}

// A change: call names it; value is Done.
template <typename Body>
Result<Done> Change(std::string call, Body&& body) {
  // body runs before Change returns, so the callers' lambdas may capture their parameters by
  // reference; it writes straight into result.failure.
  Result<Done> result;
  result.call = std::move(call);
  result.ok = body(result.failure);
  return result;
}

}  // namespace

// The handle goes back through the library's own release function, not delete; unique_ptr skips
// this when it is null.
void Operations::HandleRelease::operator()(DRVL_SDS::DvAppInfoDbV1* handle) const {
  ReleaseSecureDataStorageHandle(handle);
}

Operations::Operations(std::string log_path, std::ostream& warnings)
    : db_(CreateSecureDataStorageHandle(kInterfaceName)), log_(std::move(log_path), warnings) {}

Operations::~Operations() {
  // The private log is removed with log_; the library must not append to it afterwards.
  if (db_ && !log_.path().empty()) db_->SetLogFile("");
}

std::string Operations::log_path() const { return log_.path(); }

bool Operations::log_requested() const { return log_.requested(); }

void Operations::OpenLogOnce() {
  // call_once makes threads that arrive together wait for the first, so none sends a request
  // before the library knows the log. db_ must not be null here, which Run checks beforehand.
  std::call_once(log_opened_, [this] {
    if (log_.OpenOnce()) db_->SetLogFile(log_.path());
  });
}

bool Operations::Run(const RequestPattern& pattern, const std::string& meaning,
                     const std::string& note,
                     const std::function<bool(DRVL_SDS::DvAppInfoDbV1&)>& body, Failure& failure) {
  // Clears what an earlier use left behind. Meaning and note are filled in even when the call
  // succeeds, so the return value decides whether failure counts.
  failure = Failure{};
  failure.meaning = meaning;
  failure.note = note;
  if (!db_) {
    failure.kind = FalseKind::kNothingSent;
    failure.meaning = std::string("the library does not offer the interface ") + kInterfaceName;
    return false;
  }
  // Has to come before the path is read, which is empty until the log is open.
  OpenLogOnce();
  const std::string path = log_.path();
  // Runs last, once this operation no longer reads the log.
  struct TrimAfter {
    // Declared outside the block below, so on each return the shared lock is released first.
    // Otherwise the trim would try for the exclusive lock while this thread held the shared one.
    Operations& ops;
    ~TrimAfter() { ops.TrimPrivateLog(); }
  } trim{*this};
  {
    // Shared, so operations can overlap; held from noting the offset until the reply is read,
    // because emptying the log in between would leave the offset pointing past its end.
    std::shared_lock<std::shared_mutex> reading(log_readers_);
    // Exchanges logged before this point are left out of the search. Other threads may still
    // append after it, which is why the pattern is needed as well.
    const std::uint64_t offset = path.empty() ? 0 : WireLogEnd(path);
    try {
      if (body(*db_)) return true;
    } catch (const std::bad_alloc&) {
      // bad_alloc derives from std::exception, so its handler has to stand first for out_of_memory
      // to be set.
      failure.kind = FalseKind::kRaised;
      failure.out_of_memory = true;
      failure.raised = "out of memory";
      return false;
    } catch (const std::exception& error) {
      failure.kind = FalseKind::kRaised;
      failure.raised = error.what();
      return false;
    }
    if (path.empty()) {
      // With no log there is no reply to tell a refusal from an unreachable service.
      failure.kind = FalseKind::kUnknown;
      return false;
    }
    failure.reply = OwnReply(path, offset, pattern);
  }
  failure.kind = KindOf(failure.reply.outcome);
  if (failure.reply.error == kTooLarge) failure.hint = TooLargeHint(pattern.command);
  return false;
}

void Operations::TrimPrivateLog() {
  const std::string path = log_.path();
  // A log that was asked for is never emptied. The limit is 64 << 20, or 67,108,864 bytes, and a
  // log of exactly that size is left alone.
  if (path.empty() || log_.requested() || WireLogEnd(path) <= kPrivateLogBytes) return;
  // Trying without waiting keeps a finished operation from being held up by a long one; new
  // operations wait at their shared lock meanwhile.
  std::unique_lock<std::shared_mutex> alone(log_readers_, std::try_to_lock);
  if (!alone.owns_lock()) return;  // another operation reads it; a later one will trim
  // Opening with trunc empties the file and the temporary closes it at once; the path stays the
  // same, so the library need not be told again.
  std::ofstream(path, std::ios::binary | std::ios::trunc);
}

Result<VersionInfo> Operations::Version() {
  Result<VersionInfo> result;
  result.call = "GetVersion()";
  VersionInfo& info = result.value;
  result.ok = Run(
      {"VERSION", "", "", {}}, "the service refused the VERSION request", "",
      [&info](DRVL_SDS::DvAppInfoDbV1& db) {
        return db.GetVersion(info.client, info.service, info.store_id);
      },
      result.failure);
  return result;
}

// The label shows all four parts, A&B&C&D, while the pattern has the three-part key A&B&C.
Result<Done> Operations::AddProduct(const DRVL_SDS::ProductInfo& product) {
  return Change(
      "AddProductInfo(" + Quoted(ProductKey(product) + "&" + product.upiPart4) + ")",
      [&](Failure& failure) {
        return Run(
            {"CREATE", kProductCollection, ProductKey(product), {}},
            "a part holds \"&\", a double quote or a backslash", "",
            [&product](DRVL_SDS::DvAppInfoDbV1& db) { return db.AddProductInfo(product); },
            failure);
      });
}

Result<Done> Operations::RemoveProduct(const DRVL_SDS::ProductInfo& product) {
  return Change("RemoveProductInfo(" + Quoted(ProductKey(product)) + ")", [&](Failure& failure) {
    return Run(
        {"DELETE", kProductCollection, ProductKey(product), {}},
        "one of the first three parts is empty or holds \"&\"", "",
        [&product](DRVL_SDS::DvAppInfoDbV1& db) { return db.RemoveProductInfo(product); }, failure);
  });
}

Result<DRVL_SDS::AssetInfo> Operations::GetAsset(const std::string& type, const std::string& id) {
  Result<DRVL_SDS::AssetInfo> result;
  result.call = "GetAsset(" + AssetLabel(type, id) + ")";
  DRVL_SDS::AssetInfo& asset = result.value;
  result.ok = Run(
      {"FIND", kAssetCollection, AssetKey(type, id), {}},
      "no asset is stored under the key " + Quoted(AssetKey(type, id)), "",
      [&](DRVL_SDS::DvAppInfoDbV1& db) { return db.GetAsset(type, id, asset); }, result.failure);
  return result;
}

Result<Done> Operations::AddAsset(const DRVL_SDS::AssetInfo& asset) {
  return Change(
      "AddAsset(" + AssetLabel(asset.type, asset.id) + ", state " + Quoted(asset.state) + ")",
      [&](Failure& failure) {
        return Run(
            {"CREATE", kAssetCollection, AssetKey(asset.type, asset.id), {}},
            "DOCUMENT holds a zero byte inside a text or member name, raw or written \\u0000", "",
            [&asset](DRVL_SDS::DvAppInfoDbV1& db) { return db.AddAsset(asset); }, failure);
      });
}

Result<Done> Operations::ReplaceAsset(const DRVL_SDS::AssetInfo& asset) {
  return Change(
      "ReplaceAsset(" + AssetLabel(asset.type, asset.id) + ", state " + Quoted(asset.state) + ")",
      [&](Failure& failure) {
        // The pattern names the CREATE, not the removal before it, so the reason reported is that
        // of adding the new record, the step to which the note applies.
        return Run(
            {"CREATE", kAssetCollection, AssetKey(asset.type, asset.id), {}},
            "DOCUMENT holds a zero byte inside a text or member name, raw or written \\u0000",
            "the old document has been removed all the same",
            [&asset](DRVL_SDS::DvAppInfoDbV1& db) { return db.ReplaceAsset(asset); }, failure);
      });
}

Result<Done> Operations::SetAssetState(const std::string& type, const std::string& id,
                                       const std::string& state) {
  return Change(
      "SetAssetState(" + AssetLabel(type, id) + ", state " + Quoted(state) + ")",
      [&](Failure& failure) {
        // An UPDATE names its targets in the item list, so the pattern's own collection and key
        // stay empty.
        return Run(
            {"UPDATE", "", "", {}, {{kAssetCollection, AssetKey(type, id)}}}, "", "",
            [&](DRVL_SDS::DvAppInfoDbV1& db) { return db.SetAssetState(type, id, state); },
            failure);
      });
}

Result<Done> Operations::RemoveAsset(const std::string& type, const std::string& id) {
  return Change("RemoveAsset(" + AssetLabel(type, id) + ")", [&](Failure& failure) {
    return Run(
        {"DELETE", kAssetCollection, AssetKey(type, id), {}}, "", "",
        [&](DRVL_SDS::DvAppInfoDbV1& db) { return db.RemoveAsset(type, id); }, failure);
  });
}

Result<std::vector<DRVL_SDS::StoreItem>> Operations::Query(const std::string& collection,
                                                           const std::string& key,
                                                           const std::string& query_json,
                                                           const std::string& projection_json) {
  Result<std::vector<DRVL_SDS::StoreItem>> result;
  result.call =
      "QueryItems(collection " + Quoted(collection) + ", key " + Quoted(key) +
      (query_json.empty() && projection_json.empty()
           ? ""
           : ", query " + Quoted(query_json) + ", projection " + Quoted(projection_json)) +
      ")";
  std::vector<DRVL_SDS::StoreItem>& items = result.value;
  result.ok = Run(
      {"FIND", collection, key, {}}, "nothing is stored under that key", "",
      [&](DRVL_SDS::DvAppInfoDbV1& db) {
        return db.QueryItems(collection, key, query_json, projection_json, items);
      },
      result.failure);
  return result;
}

Result<Done> Operations::FindItem(const std::string& collection, const std::string& key) {
  return Change("FindItem(collection " + Quoted(collection) + ", key " + Quoted(key) + ")",
                [&](Failure& failure) {
                  return Run(
                      {"FIND", collection, key, {}}, "", "",
                      [&](DRVL_SDS::DvAppInfoDbV1& db) { return db.FindItem(collection, key); },
                      failure);
                });
}

Result<Done> Operations::CreateItem(const std::string& collection, const std::string& key,
                                    const std::string& value_json) {
  return Change(
      "CreateItem(collection " + Quoted(collection) + ", key " + Quoted(key) + ")",
      [&](Failure& failure) {
        return Run(
            {"CREATE", collection, key, {}},
            "DOCUMENT holds a zero byte that other bytes follow, which no request can carry", "",
            [&](DRVL_SDS::DvAppInfoDbV1& db) { return db.CreateItem(collection, key, value_json); },
            failure);
      });
}

Result<Done> Operations::DeleteItem(const std::string& collection, const std::string& key) {
  return Change("DeleteItem(collection " + Quoted(collection) + ", key " + Quoted(key) + ")",
                [&](Failure& failure) {
                  return Run(
                      {"DELETE", collection, key, {}}, "", "",
                      [&](DRVL_SDS::DvAppInfoDbV1& db) { return db.DeleteItem(collection, key); },
                      failure);
                });
}

Result<Done> Operations::UpdateItems(const std::vector<DRVL_SDS::ItemUpdate>& updates) {
  // Counts the operations over all items for the label: two updates with one and two operations
  // give UpdateItem(2 items, 3 operations).
  std::size_t operations = 0;
  for (const auto& update : updates) operations += update.operations.size();
  return Change("UpdateItem(" + std::to_string(updates.size()) +
                    (updates.size() == 1 ? " item, " : " items, ") + std::to_string(operations) +
                    (operations == 1 ? " operation)" : " operations)"),
                [&](Failure& failure) {
                  return Run(
                      {"UPDATE", "", "", {}, UpdatedItems(updates)}, "",
                      "nothing has been changed: the service applies all of the updates "
                      "or none",
                      [&](DRVL_SDS::DvAppInfoDbV1& db) { return db.UpdateItem(updates); }, failure);
                });
}

Result<Done> Operations::Launch(const std::string& parameters, bool given) {
  Result<Done> result;
  result.call = "LaunchManager(" + (given ? Quoted(parameters) : "no parameters") + ")";
  // Set before the call because LaunchManager reports only true or false and leaves no exchange to
  // read; after a success these values remain, and ok tells the caller to ignore them.
  result.failure.kind = FalseKind::kNothingSent;
  result.failure.meaning =
      "no installation folder is recorded, or the manager's executable is not in it";
  if (!db_) return result;
  const DRVL_SDS::DvWString wide = textcodec::Utf8ToUtf16(parameters);
  try {
    // Null stands for no parameters, while given with an empty text passes a pointer to an empty
    // string. wide is a named variable so that the pointer lasts through the call.
    result.ok = db_->LaunchManager(given ? wide.c_str() : nullptr);
  } catch (const std::exception& error) {
    result.failure.kind = FalseKind::kRaised;
    result.failure.raised = error.what();
  }
  return result;
}

}  // namespace operations
}  // namespace dvkelvane
