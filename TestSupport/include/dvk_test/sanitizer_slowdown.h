// How many times slower the project's code may run in a sanitizer build than in a plain
// one. A time bound that a test asserts as a fault catcher (far from the figure expected)
// is multiplied by it, so that it stays as far from that figure under the sanitizers.
#ifndef DVK_TEST_SANITIZER_SLOWDOWN_H
#define DVK_TEST_SANITIZER_SLOWDOWN_H

#if defined(__SANITIZE_THREAD__)
#define DVK_TEST_SLOWDOWN 10
#elif defined(__SANITIZE_ADDRESS__)
#define DVK_TEST_SLOWDOWN 3
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DVK_TEST_SLOWDOWN 10
#elif __has_feature(address_sanitizer)
#define DVK_TEST_SLOWDOWN 3
#endif
#endif
#ifndef DVK_TEST_SLOWDOWN
#define DVK_TEST_SLOWDOWN 1
#endif

namespace dvk_test {

inline constexpr int kSanitizerSlowdown = DVK_TEST_SLOWDOWN;

// bound, as long as the build's sanitizers make it.
template <typename Duration>
constexpr Duration Scaled(Duration bound) {
  return bound * kSanitizerSlowdown;
}

}  // namespace dvk_test

#undef DVK_TEST_SLOWDOWN

#endif  // DVK_TEST_SANITIZER_SLOWDOWN_H
