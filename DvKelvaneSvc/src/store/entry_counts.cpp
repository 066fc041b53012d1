#include "store/entry_counts.h"

namespace dvksvc {

std::string EntryCounts::KeyOf(std::string_view collection, std::string_view path,
                               std::string_view value) {
  // Lengths first, so that no two triples share a key whatever bytes they hold.
  std::string key = std::to_string(collection.size()) + ':' + std::to_string(path.size()) + ':';
  key.reserve(key.size() + collection.size() + path.size() + value.size());
  key.append(collection).append(path).append(value);
  return key;
}

bool EntryCounts::Renew(std::uint64_t generation) {
  if (generation < generation_) return false;  // counts of an older state are not kept
  if (generation > generation_) {
    counts_.clear();
    generation_ = generation;
  }
  return true;
}

bool EntryCounts::Find(std::uint64_t generation, std::string_view collection, std::string_view path,
                       std::string_view value, EntryCount& count) {
  if (collection.size() + path.size() + value.size() > kMaxKeptKeyBytes) return false;
  const std::string key = KeyOf(collection, path, value);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Renew(generation)) return false;
  const auto found = counts_.find(key);
  if (found == counts_.end()) return false;
  count = found->second;
  return true;
}

void EntryCounts::Keep(std::uint64_t generation, std::string_view collection, std::string_view path,
                       std::string_view value, const EntryCount& count) {
  if (collection.size() + path.size() + value.size() > kMaxKeptKeyBytes) return;
  std::string key = KeyOf(collection, path, value);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Renew(generation)) return;
  if (counts_.size() >= kMaxKeptCounts) counts_.clear();
  EntryCount& kept = counts_[std::move(key)];
  // Of two counts of one state, the one that knows more: an exact one, else the higher bound.
  if (kept.bound == 0 || (kept.entries >= kept.bound && count.bound > kept.bound) ||
      count.entries < count.bound) {
    kept = count;
  }
}

}  // namespace dvksvc
