// A test that cannot run on this machine (no root, no namespace, a part not built) is
// skipped on a developer's machine, and fails where the environment says CI=true: there a
// skip would pass unseen, and the test command would not give the same answer everywhere.
#ifndef DVK_TEST_CANNOT_RUN_H
#define DVK_TEST_CANNOT_RUN_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace dvk_test {

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace dvk_test

// Ends the test (or its SetUp) here: skipped, or failed under CI=true, saying why.
#define DVK_CANNOT_RUN_HERE(reason)                                               \
  do {                                                                            \
    if (::dvk_test::InCi()) FAIL() << "cannot run here, and CI=true: " << reason; \
    GTEST_SKIP() << reason;                                                       \
  } while (false)

#endif  // DVK_TEST_CANNOT_RUN_H
