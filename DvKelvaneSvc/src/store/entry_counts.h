// The counts of index entries that choose which condition drives a read (query_reads.h),
// kept from one read to the next while no write commits, so that repeated queries choose
// without reading entries. A count only orders the conditions: one that a write has made
// stale would cost time, never change a result, and every commit makes them all stale.
#ifndef DVKELVANESVC_STORE_ENTRY_COUNTS_H
#define DVKELVANESVC_STORE_ENTRY_COUNTS_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dvksvc {

// What a count up to a bound found: entries, when below bound; else bound or more.
struct EntryCount {
  std::int64_t entries = 0;
  std::int64_t bound = 0;
};

// Safe to use from any thread.
class EntryCounts {
 public:
  // Past these, counts are not kept: memory stays bounded whatever the queries name.
  static constexpr std::size_t kMaxKeptCounts = 4096;
  static constexpr std::size_t kMaxKeptKeyBytes = 1024;

  // generation says which counts are current: a number that grows with every commit of the
  // store. Counts kept under an older one are forgotten, and none is kept or found under one
  // older than the newest seen.
  //
  // The count of the entries of path holding value in collection, when one was kept under
  // generation.
  bool Find(std::uint64_t generation, std::string_view collection, std::string_view path,
            std::string_view value, EntryCount& count);
  // Keeps count for them under generation, unless a count kept before knows more.
  void Keep(std::uint64_t generation, std::string_view collection, std::string_view path,
            std::string_view value, const EntryCount& count);

 private:
  static std::string KeyOf(std::string_view collection, std::string_view path,
                           std::string_view value);
  // With mutex_ held: forgets the counts of generations older than generation; false when
  // generation is itself older than the newest seen.
  bool Renew(std::uint64_t generation);

  std::mutex mutex_;
  std::uint64_t generation_ = 0;                        // guarded by mutex_
  std::unordered_map<std::string, EntryCount> counts_;  // guarded by mutex_
};

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_ENTRY_COUNTS_H
