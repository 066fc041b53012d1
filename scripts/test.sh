#!/usr/bin/env bash
# Every test of the project, from a fresh Debian 12 machine: installs what is missing,
# checks the format of the C++ files, builds and runs the suites in the debug and the
# sanitizer builds (AddressSanitizer with UndefinedBehaviorSanitizer, then ThreadSanitizer;
# the fuzz targets' corpora replay among them), the attacks on the service in the release
# build, the browser test of the manager's page, the Debian packages as a user installs
# them, then the 32-bit Windows build under Wine: its test programs, then its release
# package (ZIP) installed in a fresh prefix and the end-to-end suite run against it and
# the real service. Fuzzing to explore (scripts/fuzz.sh) is not part of it: its answer
# would change from run to run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The C++ files formatted with .clang-format; a few seconds, cut after 120 s.
echo "== format-check"
cmake --preset debug >/dev/null
timeout 120 cmake --build --preset debug --target format-check

for preset in debug asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" --timeout 300
done

# The same suites under ThreadSanitizer; fails on any report of any process they start.
# About 3 minutes here with its build; bounded at 20 minutes.
echo "== tsan"
timeout 1200 bash scripts/test-tsan.sh

# The service against hostile local users at full scale (unread replies, another user's
# unfinished requests, refused and idle crowds, the descriptor limit), in the release build,
# where memory peaks mean something; about 25 s, cut after 300 s.
echo "== attack (release build)"
cmake --preset release >/dev/null
cmake --build --preset release
timeout 300 ctest --preset attack --timeout 300

echo "== the page of DvKelvane ui in chromium (cut after 600 s by the script itself)"
bash scripts/test-ui-browser.sh build/debug

# Builds, installs and removes the packages; bounded at 20 minutes (about 3 here).
echo "== packages (built, installed, used from outside the tree, removed)"
timeout 1200 bash scripts/test-packages.sh

echo "== win32 (MinGW-w64 cross build, tests under Wine)"
bash scripts/test-windows.sh

# A cross build and a zip, about a minute; bounded at 20 minutes, and no network (the
# dependencies are the ones test-windows.sh built). The end-to-end stage cuts each Wine
# run after 120 s.
echo "== win32 package (release build, zipped)"
timeout 1200 bash scripts/package-windows.sh

echo "== win32 end to end (the package installed under Wine, against the real service)"
DVK_E2E_NO_BUILD=1 bash scripts/test-windows-e2e.sh
