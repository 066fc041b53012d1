// What one request may ask of the service: limits that keep the work, the memory and the
// stack of each request bounded whatever it holds, and that keep every stored item within
// what the library can read back. Past a limit the request is refused with a message that
// names it.
#ifndef DVKELVANESVC_STORE_REQUEST_LIMITS_H
#define DVKELVANESVC_STORE_REQUEST_LIMITS_H

#include <cstddef>

namespace dvksvc {

// How deep arrays and objects may nest inside each other ("[]" is 1, [{"a":[]}] 3): in a
// request text, in a CREATE's "_VALUE" and in what an UPDATE makes of an item. The
// library's JSON reader refuses a reply with a value inside 1000 of them; a FIND reply
// puts three levels around an item's value ({"_DATA":[{"_DATA":...}]}) and a projection
// two more ({"path":[...]}) around a part of it, so an item within this limit is always
// readable. JsonCpp's reader, which recurses, only ever meets texts within it.
constexpr std::size_t kMaxNesting = 512;

// Member names on one path ("a.b.c" has three): a longer path cannot name anything inside
// an item within kMaxNesting.
constexpr std::size_t kMaxPathMembers = kMaxNesting;

// Members of a "_QUERY" or "_PROJECTION" object, item updates of one UPDATE, operations of
// one item update: each costs work on every item that the request finds or changes.
constexpr std::size_t kMaxMembers = 1000;

// Array elements that the pulls of one UPDATE may look at, over all its items: a pull looks
// at every element of its array, and the writer, which every other write waits for, is held
// while it does (200,000 elements cost some milliseconds).
constexpr std::size_t kMaxTouchedElements = 1000000;

// Bytes of stored items that one UPDATE may read and write back, over all its items (and at
// least one whole item of the largest size stored): each item changed is parsed and written
// again whole, for the same reason. An item of 800 kB that holds 200,000 short strings takes
// some 100 ms (bench: BM_UpdatePullsOnLargeArray).
constexpr std::size_t kMaxUpdatedBytes = 4u << 20;

}  // namespace dvksvc

#endif  // DVKELVANESVC_STORE_REQUEST_LIMITS_H
