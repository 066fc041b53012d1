#!/usr/bin/env bash
# The suites of the service, the library and the manager under ThreadSanitizer (the tsan
# preset, GCC's -fsanitize=thread). Fails when a test fails or when any process the tests
# ran (the test programs and the service and manager binaries they start) reported a race:
# the preset's TSAN_OPTIONS write every report to build/tsan/tsan-report.PID, and end that
# process with exit code 66 at its first report. Suppressions (third-party code only) are
# in TestSupport/tsan.supp.
#
# Address space randomisation is turned off for the run (setarch -R): the sanitizer's
# fixed shadow layout fails to start on kernels that randomise with more bits.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset tsan >/dev/null
cmake --build --preset tsan
rm -f build/tsan/tsan-report.*

# A test may take ten times as long as in the debug build (the 100,000 assets of the
# manager's listing: about two minutes); the timeout only catches a test that hangs.
rc=0
setarch "$(uname -m)" -R ctest --preset tsan --timeout 900 -j "${DVK_TSAN_JOBS:-8}" || rc=$?
shopt -s nullglob
found=(build/tsan/tsan-report.*)
if [ "${#found[@]}" -gt 0 ]; then
  cat "${found[@]}" >&2
  echo "ThreadSanitizer: ${#found[@]} process(es) reported: ${found[*]}" >&2
  rc=1
fi
exit "$rc"
