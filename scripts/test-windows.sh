#!/usr/bin/env bash
# The Windows stage of the tests: installs the cross compiler, Wine and the dependency
# sources if missing, cross-builds the win32 preset, checks the DLL's export table, and runs
# every test program of the build under Wine in a fresh prefix of its own. Fails when any
# check or test fails. Needs root (or sudo) for apt-get on a machine that lacks them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

bash scripts/install-windows-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32
ctest --preset win32 --timeout 120

# shellcheck source=wine-prefix.sh
source scripts/wine-prefix.sh
started=$(date +%s)
wine_prefix_up
echo "wine prefix ready in $(($(date +%s) - started)) s"

logs=$repo/build/win32/wine-logs
rm -rf "$logs"
mkdir -p "$logs"
failed=()
while IFS= read -r program; do
  [ -n "$program" ] || continue
  name=$(basename "$program" .exe)
  rc=0
  wine_run "$logs/$name.log" "$program" || rc=$?
  if [ "$rc" -eq 0 ] && wine_gtest_ok "$logs/$name.log"; then
    echo "$name: $(grep -E '^\[  PASSED  \]' "$logs/$name.log")"
  else
    cat "$logs/$name.log"
    echo "$name: FAILED under Wine (exit code $rc; log: $logs/$name.log)"
    failed+=("$name")
  fi
done <build/win32/wine-tests.txt

echo "wine stage took $(($(date +%s) - started)) s"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed under Wine: ${failed[*]}" >&2
  exit 1
fi
