#!/usr/bin/env bash
# The browser test of `DvKelvane ui` (DvKelvane/tests/browser/): installs its npm packages
# (playwright-core, which downloads no browser; Debian's chromium drives the page), then runs
# it with node's test runner against the binaries of BUILD_DIR (default build/debug).
#
#   scripts/test-ui-browser.sh [BUILD_DIR]
#
# The service listens on the machine-wide default endpoint and the page on 127.0.0.1, so the
# test runs in a network namespace of its own with its loopback device up: as root with
# unshare -n, otherwise in a user namespace with unshare -rn. Where neither is allowed it
# is skipped, and fails where CI=true. Bounded: the whole run is cut after DVK_UI_BROWSER_TIMEOUT seconds (600).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build/debug}")
tests=DvKelvane/tests/browser
for program in "$build/DvKelvane/DvKelvane" "$build/DvKelvaneSvc/DvKelvaneSvc" \
  "$build/DvKelvane/tests/DvkSeedAssets"; do
  [ -x "$program" ] || { echo "test-ui-browser.sh: $program is not built" >&2; exit 1; }
done
command -v node >/dev/null || { echo "test-ui-browser.sh: node is missing" >&2; exit 1; }
command -v chromium >/dev/null || { echo "test-ui-browser.sh: chromium is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

# The packages exactly as package-lock.json records them, once per change of the lock file.
stamp=$tests/node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ "$tests/package-lock.json" -nt "$stamp" ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$tests" --no-audit --no-fund --loglevel=error
fi

if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  isolate=(unshare -n)
elif unshare -rn true 2>/dev/null; then
  isolate=(unshare -rn)
elif [ "${CI:-}" = true ]; then
  echo "test-ui-browser.sh: no private network namespace here, and CI=true: failed" >&2
  exit 1
else
  echo "test-ui-browser.sh: no private network namespace here; the browser test is skipped"
  exit 0
fi

export DVK_BUILD=$build
timeout --kill-after=10 "${DVK_UI_BROWSER_TIMEOUT:-600}" "${isolate[@]}" bash -c '
  ip link set lo up
  cd "$1" && exec node --test --test-concurrency=1 ui_page.test.mjs' _ "$tests"
