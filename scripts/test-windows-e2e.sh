#!/usr/bin/env bash
# Windows end to end under Wine: the Windows package as a user installs it, against Wine's
# service manager, registry and shell. On a fresh machine it installs and cross-builds what
# it needs (the win32 preset for the test programs, the ZIP with
# scripts/package-windows.sh), then, in a fresh prefix of its own:
#   - unpacks the ZIP into C:\Program Files (x86)\Dravolin\Dravolin Kelvane and follows
#     its INSTALL.txt: `bin\DvKelvaneSvc.exe install` (registered, stopped), the bin folder
#     recorded in "Location" under HKLM\SOFTWARE\Dravolin\Dravolin Kelvane (32-bit view),
#   - puts the test programs in a folder of their own with the package's DLL and runtime
#     DLLs beside them, as a caller ships them,
#   - builds a caller apart from the library, from the package alone, with the command that
#     INSTALL.txt gives (package_caller.cpp),
#   - runs DvKelvaneE2ETests.exe, which links the import library, and
#     DvKelvaneE2EDynamicTests.exe, which loads and unloads the DLL at run time, then the
#     package's caller, the package's `DvKelvane.exe version` against the running service,
#     and its page (`DvKelvane.exe ui --no-open`, its API asked over HTTP with curl),
#   - installs the service again with `--max-reply-bytes 4194304` and runs the tests of
#     replies past 1 MiB (LargeReplyE2E) against it,
# prints the closing line "N passed, N failed", and fails when anything failed.
# Set DVK_E2E_NO_BUILD=1 to use build/win32 and the ZIP in build/win32-release as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=$repo/build/win32

if [ "${DVK_E2E_NO_BUILD:-0}" != 1 ]; then
  bash scripts/install-windows-deps.sh
  cmake --preset win32 >/dev/null
  cmake --build --preset win32
  bash scripts/package-windows.sh >/dev/null
fi
zips=("$repo"/build/win32-release/DvKelvane-*-win32.zip)
if [ "${#zips[@]}" -ne 1 ] || [ ! -f "${zips[0]}" ]; then
  echo "no single Windows package in build/win32-release: run scripts/package-windows.sh" >&2
  exit 1
fi
zip=${zips[0]}
for file in DvKelvaneSvcInt/tests/DvKelvaneE2ETests.exe \
  DvKelvaneSvcInt/tests/DvKelvaneE2EDynamicTests.exe \
  DvKelvaneSvcInt/tests/DvKelvaneLaunchRecorder.exe; do
  [ -f "$build/$file" ] || { echo "missing $build/$file" >&2; exit 1; }
done

# shellcheck source=wine-prefix.sh
source scripts/wine-prefix.sh
started=$(date +%s)
wine_prefix_up

logs=$build/wine-e2e-logs
rm -rf "$logs"
mkdir -p "$logs"
drive=$WINEPREFIX/drive_c
install_dir='C:\Program Files (x86)\Dravolin\Dravolin Kelvane'
bin_dir="$install_dir\\bin"
tests_dir='C:\DvKelvaneTests'
package="$drive/Program Files (x86)/Dravolin/Dravolin Kelvane"  # $install_dir seen from here
unpacked=$wine_root/unpacked
mkdir -p "$unpacked" "$(dirname "$package")" "$drive/DvKelvaneTests"
(cd "$unpacked" && cmake -E tar xf "$zip")
mv "$unpacked/$(basename "$zip" .zip)" "$package"
cp "$package/bin/"*.dll "$drive/DvKelvaneTests/"
i686-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -I "$package/include" \
  DvKelvaneSvcInt/tests/e2e_win32/package_caller.cpp "$package/lib/DvKelvaneSvcInt.dll.a" \
  -o "$drive/DvKelvaneTests/DvKelvanePackageCaller.exe"
cp "$build/DvKelvaneSvcInt/tests/DvKelvaneE2ETests.exe" \
  "$build/DvKelvaneSvcInt/tests/DvKelvaneE2EDynamicTests.exe" \
  "$build/DvKelvaneSvcInt/tests/DvKelvaneLaunchRecorder.exe" "$drive/DvKelvaneTests/"

# Runs one setup step under Wine; shows its log and fails the script when it fails.
setup_step() {
  local name=$1
  shift
  if ! wine_run "$logs/$name.log" "$@"; then
    cat "$logs/$name.log" >&2
    echo "setup step $name failed" >&2
    exit 1
  fi
}
setup_step install-service "$bin_dir\\DvKelvaneSvc.exe" install
setup_step record-location reg add 'HKLM\SOFTWARE\Dravolin\Dravolin Kelvane' /v Location \
  /t REG_SZ /d "$bin_dir" /reg:32 /f
setup_step query-service sc query DvKelvaneSvc
grep -q 'STOPPED' "$logs/query-service.log" || {
  cat "$logs/query-service.log" >&2
  echo "the service is not registered as stopped" >&2
  exit 1
}
echo "e2e prefix ready in $(($(date +%s) - started)) s"

passed=0
failed=0
# Runs one GoogleTest program of the suite, its log named LOG_NAME, with ARGUMENTS, and
# adds up its tests.
run_program() {
  local name=$1 log_name=$2 rc=0
  shift 2
  local log=$logs/$log_name.log
  wine_run "$log" "$tests_dir\\$name.exe" "$@" || rc=$?
  passed=$((passed + $(grep -c '^\[       OK \]' "$log" || true)))
  local program_failed
  program_failed=$(grep -c '^\[  FAILED  \] [^ ]*\.[^ ]* (' "$log" || true)
  if [ "$rc" -ne 0 ] || ! wine_gtest_ok "$log"; then
    cat "$log"
    [ "$program_failed" -gt 0 ] || program_failed=1  # it ended (crashed) before it could report
  fi
  failed=$((failed + program_failed))
}
run_program DvKelvaneE2ETests DvKelvaneE2ETests '--gtest_filter=-LargeReplyE2E.*'
run_program DvKelvaneE2EDynamicTests DvKelvaneE2EDynamicTests
caller_rc=0
wine_run "$logs/package-caller.log" "$tests_dir\\DvKelvanePackageCaller.exe" || caller_rc=$?
if [ "$caller_rc" -eq 0 ] && ! grep -q FAILED "$logs/package-caller.log"; then
  passed=$((passed + 1))
else
  cat "$logs/package-caller.log"
  echo "the package's caller failed (exit code $caller_rc)"
  failed=$((failed + 1))
fi
# The package's manager, a caller of the DLL beside it, asks the running service.
manager_rc=0
wine_run "$logs/manager-version.log" "$bin_dir\\DvKelvane.exe" version || manager_rc=$?
# The manager's page: `DvKelvane.exe ui` serves on 127.0.0.1, and its API answers the
# holder of the token (with the running service's version) and refuses everyone else.
ui_ok=0
timeout --kill-after=10 "${DVK_WINE_TIMEOUT:-120}" wine "$bin_dir\\DvKelvane.exe" ui --no-open \
  </dev/null >"$logs/manager-ui.out" 2>"$logs/manager-ui.err" &
ui_pid=$!
address=""
for _ in $(seq 1 150); do
  address=$(head -n 1 "$logs/manager-ui.out" | tr -d '\r')
  case $address in http://127.0.0.1:*'/#token='*) break ;; esac
  address=""
  sleep 0.2
done
if [ -n "$address" ]; then
  base=${address%%/#token=*}
  token=${address##*#token=}
  if curl -sS --max-time 30 -H "X-DvKelvane-Token: $token" "$base/api/version" \
    >"$logs/manager-ui-api.log" 2>&1 && grep -q '"serviceVersion":"1' "$logs/manager-ui-api.log" &&
    [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 30 "$base/api/version")" = 403 ]; then
    ui_ok=1
  fi
fi
kill -TERM "$ui_pid" 2>/dev/null || true
wait "$ui_pid" 2>/dev/null || true
# The reply limit as an install option: the service manager starts the service with it.
setup_step uninstall-service "$bin_dir\\DvKelvaneSvc.exe" uninstall
setup_step install-service-4mib "$bin_dir\\DvKelvaneSvc.exe" install --max-reply-bytes 4194304
run_program DvKelvaneE2ETests large-replies '--gtest_filter=LargeReplyE2E.*'
# Stop the service before the prefix goes, so that its store closes cleanly.
wine_run "$logs/stop-service.log" sc stop DvKelvaneSvc || true

if [ "$manager_rc" -eq 0 ] && grep -q '1\.0' "$logs/manager-version.log"; then
  passed=$((passed + 1))
else
  cat "$logs/manager-version.log"
  echo "DvKelvane.exe version failed (exit code $manager_rc)"
  failed=$((failed + 1))
fi
if [ "$ui_ok" -eq 1 ]; then
  passed=$((passed + 1))
else
  cat "$logs/manager-ui.out" "$logs/manager-ui.err" "$logs/manager-ui-api.log" 2>/dev/null || true
  echo "DvKelvane.exe ui did not serve its API to the token's holder alone"
  failed=$((failed + 1))
fi
echo "e2e stage took $(($(date +%s) - started)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
