// The manager's operations on the store, shared by its command line (commands/) and its web
// page (ui/): each returns its result, or for a false the reason that the service gave in
// the reply to that operation's own exchange (outcome.h). No operation parses printed text,
// builds a command line or throws: a raised library error comes back as FalseKind::kRaised.
//
// Safe to call from several threads at once: the library's object holds no data, the wire
// log is chosen once, before the first exchange, and each operation finds its own exchange
// in it by what it sent. The wire log is the process's: one Operations object at a time.
//
// Listings of a whole collection page through it with the service's query modifiers
// ("$limit", "$after": results in ascending byte order of their keys), so they work at any
// store size and any reply limit of the service.
#ifndef DVKELVANE_OPERATIONS_OPERATIONS_H
#define DVKELVANE_OPERATIONS_OPERATIONS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "DvKelvaneSvcInt.h"
#include "exchange_log.h"
#include "operations/outcome.h"
#include "operations/own_exchange.h"

namespace dvkelvane {
namespace operations {

// The most items that one page asks for; the service refuses more.
constexpr std::size_t kMaxPageSize = 10000;

// The size past which the private wire log is emptied between operations.
constexpr std::uint64_t kPrivateLogBytes = std::uint64_t{64} << 20;

// includeFlags of the update listings: bit 1 lets assets of type "5" through, bit 2 those of
// type "7"; other types always pass. Both faces list every type unless asked otherwise.
constexpr int kIncludeType5 = 1;
constexpr int kIncludeType7 = 2;
constexpr int kAllUpdateTypes = kIncludeType5 | kIncludeType7;

struct PageRequest {
  std::size_t limit = kMaxPageSize;  // 1 to kMaxPageSize records
  std::string after;                 // only records whose keys come after it; empty: from the start
};

// One page of a listing, in ascending byte order of the records' keys.
template <typename Record>
struct Page {
  // limit records, fewer only when end is true.
  std::vector<Record> records;
  // The key to give as PageRequest::after for the next page: the last key looked at, which
  // may be past the last record when a listing skips items. Empty when nothing was looked at.
  std::string last_key;
  // True when nothing follows this page.
  bool end = false;
};

struct VersionInfo {
  std::string client;   // the library's interface version, "1.0"
  std::string service;  // the service's version
  std::string store_id;
};

// Which assets a listing or a count covers; an empty text matches every value.
struct AssetFilter {
  std::string type;
  std::string state;
  // Further members, each path and the text it must hold (e.g. {"name", "Fix"}).
  std::map<std::string, std::string> members;
};

// One update description, as GetUpdateDetails gives it, in UTF-8.
struct UpdateRecord {
  std::string key;  // the asset's key, type&id
  std::string id, name, display_name, severity, type, release_date, short_desc, rel_notes_url;
  std::string file_name, file_type, file_url, file_size;  // of the first file
  // The asset's state: not a field of GetUpdateDetails' records, but the page shows it.
  std::string state;
};

// The counts of the page's first screen, from a few counting queries.
struct Overview {
  std::uint64_t assets = 0;
  std::map<std::string, std::uint64_t> assets_by_state;  // state text -> assets in it
  std::map<std::string, std::uint64_t> assets_by_type;   // type text -> assets of it
  std::uint64_t products = 0;
  // UPI text A&B&C&D -> the updates that ListUpdates lists for it with kAllUpdateTypes;
  // products without any are left out.
  std::map<std::string, std::uint64_t> updates_by_product;
};

class Operations {
 public:
  // log_path: the wire log (--log FILE), empty for a private temporary one removed with this
  // object and emptied whenever it passes kPrivateLogBytes and no operation is running;
  // nothing is opened before the first exchange. A --log file that cannot be opened is
  // reported on warnings.
  Operations(std::string log_path, std::ostream& warnings);
  ~Operations();
  Operations(const Operations&) = delete;
  Operations& operator=(const Operations&) = delete;

  // False when the library does not offer its interface; no operation works then.
  bool available() const { return db_ != nullptr; }
  // The wire log in use; empty before the first exchange or when none could be made.
  std::string log_path() const;
  // True when log_path() is the file that was asked for.
  bool log_requested() const;

  Result<VersionInfo> Version();

  // Every product record whose UPI text has four parts, paged through.
  Result<std::vector<DRVL_SDS::ProductInfo>> ListProducts();
  // One page of them; keys are A&B&C.
  Result<Page<DRVL_SDS::ProductInfo>> ListProductsPage(const PageRequest& request);
  Result<Done> AddProduct(const DRVL_SDS::ProductInfo& product);
  // Also removes the product's assets of type "5" (RemoveProductInfo).
  Result<Done> RemoveProduct(const DRVL_SDS::ProductInfo& product);

  // Every asset that filter matches (whose key comes after after, when given), paged through.
  Result<std::vector<DRVL_SDS::AssetInfo>> ListAssets(const AssetFilter& filter,
                                                      const std::string& after = "");
  // One page of them; keys are type&id.
  Result<Page<DRVL_SDS::AssetInfo>> ListAssetsPage(const AssetFilter& filter,
                                                   const PageRequest& request);
  // How many assets filter matches.
  Result<std::uint64_t> CountAssets(const AssetFilter& filter);
  Result<DRVL_SDS::AssetInfo> GetAsset(const std::string& type, const std::string& id);
  Result<Done> AddAsset(const DRVL_SDS::AssetInfo& asset);
  // Removes the stored asset, then adds the new one (a refused record costs nothing).
  Result<Done> ReplaceAsset(const DRVL_SDS::AssetInfo& asset);
  Result<Done> SetAssetState(const std::string& type, const std::string& id,
                             const std::string& state);
  Result<Done> RemoveAsset(const std::string& type, const std::string& id);

  // The update descriptions of the product A&B&C&D (upiPart4 included), as GetUpdateDetails
  // lists them: assets whose "upi" is that text, those of types 5 and 7 only as
  // include_flags lets through, never those in state "14" or "-1" or without an "id".
  Result<std::vector<UpdateRecord>> ListUpdates(const DRVL_SDS::ProductInfo& product,
                                                int include_flags = kAllUpdateTypes);
  Result<Page<UpdateRecord>> ListUpdatesPage(const DRVL_SDS::ProductInfo& product,
                                             int include_flags, const PageRequest& request);

  // QueryItems as given: key, or a query document whose "$" members ("$limit", "$after",
  // "$count", "$countBy") the service reads as modifiers, and a projection (may be empty).
  Result<std::vector<DRVL_SDS::StoreItem>> Query(const std::string& collection,
                                                 const std::string& key,
                                                 const std::string& query_json,
                                                 const std::string& projection_json);
  // True when an item is stored under key.
  Result<Done> FindItem(const std::string& collection, const std::string& key);
  Result<Done> CreateItem(const std::string& collection, const std::string& key,
                          const std::string& value_json);
  Result<Done> DeleteItem(const std::string& collection, const std::string& key);
  // All updates in one request: the service applies all or none.
  Result<Done> UpdateItems(const std::vector<DRVL_SDS::ItemUpdate>& updates);

  // The totals: assets, by state and by type, products, updates per product.
  Result<Overview> GetOverview();

  // LaunchManager with parameters (null when not given); uses neither service nor log.
  Result<Done> Launch(const std::string& parameters, bool given);

  // The building block of the operations above: runs body, a library call whose request
  // pattern describes, and is true when it returned true. Else fills failure (meaning and
  // note as given, the hint for TOO_LARGE) from body's own exchange in the wire log.
  bool Run(const RequestPattern& pattern, const std::string& meaning, const std::string& note,
           const std::function<bool(DRVL_SDS::DvAppInfoDbV1&)>& body, Failure& failure);

 private:
  struct HandleRelease {
    void operator()(DRVL_SDS::DvAppInfoDbV1* handle) const;
  };

  // Opens the wire log and hands it to the library, once, before any exchange.
  void OpenLogOnce();
  // Empties the private wire log when it has grown past kPrivateLogBytes and no operation
  // is between noting its end and reading its own exchange.
  void TrimPrivateLog();

  std::unique_ptr<DRVL_SDS::DvAppInfoDbV1, HandleRelease> db_;
  ExchangeLog log_;
  std::once_flag log_opened_;
  // Held shared by each running operation; taken alone, without waiting, to empty the log.
  std::shared_mutex log_readers_;
};

}  // namespace operations
}  // namespace dvkelvane

#endif  // DVKELVANE_OPERATIONS_OPERATIONS_H
