// Sweeps over the plain bytes of a JSON string sixteen at a time where the processor has
// SSE2 (every x86-64), else eight at a time: the bulk of any text sent or stored is such
// bytes. Words are read little-endian, as on every target of this code.
#ifndef SDSWIRE_WORD_SWEEP_H
#define SDSWIRE_WORD_SWEEP_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each sweep runs once per string and most strings are short, so a call would cost about
// what the sweep of a short string does: the sweeps are made part of their callers.
#define SDSWIRE_ALWAYS_INLINE __attribute__((always_inline))

namespace sdswire {
namespace word_sweep {

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kLow7 = kEveryByte * 0x7f;

// 0x80 in each byte of word that is zero, 0 in every other byte.
inline std::uint64_t ZeroBytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// 0x80 in each byte of word that is a quote or a backslash.
inline std::uint64_t QuotesAndBackslashes(std::uint64_t word) {
  return ZeroBytes(word ^ (kEveryByte * '"')) | ZeroBytes(word ^ (kEveryByte * '\\'));
}

// The offset from at of the first byte before end that stops gives a non-zero mark for, or
// end - at if none; is_plain(c) must be true exactly for the bytes that stops leaves unmarked.
template <typename Stops, typename IsPlain>
SDSWIRE_ALWAYS_INLINE inline std::size_t PlainBytes(const char* at, const char* end, Stops stops,
                                                    IsPlain is_plain) {
  const char* p = at;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t marks = stops(word);
    if (marks != 0) return static_cast<std::size_t>(p - at) + __builtin_ctzll(marks) / 8;
    p += 8;
  }
  while (p != end && is_plain(static_cast<unsigned char>(*p))) ++p;
  return static_cast<std::size_t>(p - at);
}

#if defined(__SSE2__)
// A bit in the result for each byte of the 16 at p that mark gives 0xff for; the sweep
// ends at the first.
template <typename Mark>
SDSWIRE_ALWAYS_INLINE inline int Marks16(const char* p, Mark mark) {
  return _mm_movemask_epi8(mark(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

SDSWIRE_ALWAYS_INLINE inline __m128i QuotesAndBackslashes16(__m128i bytes) {
  return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
}
#endif

// The offset from at of the first quote or backslash before end, or end - at if none.
SDSWIRE_ALWAYS_INLINE inline std::size_t UntilQuoteOrBackslash(const char* at, const char* end) {
  const char* p = at;
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    if (const int marks = Marks16(p, QuotesAndBackslashes16)) {
      return static_cast<std::size_t>(p - at) + static_cast<std::size_t>(__builtin_ctz(marks));
    }
  }
#endif
  return static_cast<std::size_t>(p - at) +
         PlainBytes(p, end, QuotesAndBackslashes,
                    [](unsigned char c) { return c != '"' && c != '\\'; });
}

// The offset from at of the first quote, backslash or byte below 0x20 before end, or
// end - at if none: the bytes that a compact writer writes in a string as they are.
SDSWIRE_ALWAYS_INLINE inline std::size_t UntilWrittenEscape(const char* at, const char* end) {
  const char* p = at;
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const int marks = Marks16(p, [](__m128i bytes) {
      const __m128i below_space = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1f)), bytes);
      return _mm_or_si128(QuotesAndBackslashes16(bytes), below_space);
    });
    if (marks != 0) {
      return static_cast<std::size_t>(p - at) + static_cast<std::size_t>(__builtin_ctz(marks));
    }
  }
#endif
  return static_cast<std::size_t>(p - at) +
         PlainBytes(
             p, end,
             [](std::uint64_t word) {
               return QuotesAndBackslashes(word) | ZeroBytes(word & (kEveryByte * 0xe0));
             },
             [](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; });
}

}  // namespace word_sweep
}  // namespace sdswire

#endif  // SDSWIRE_WORD_SWEEP_H
