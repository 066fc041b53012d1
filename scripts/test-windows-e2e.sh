#!/usr/bin/env bash
# Windows end to end under Wine: the Windows package as a user installs it, against Wine's
# service manager, registry and shell. On a fresh machine it installs and cross-builds what
# it needs (the win32 preset for the test programs, the ZIP with
# scripts/package-windows.sh), then, in a fresh prefix of its own:
#   - follows the package's INSTALL.txt as written: its command lines, taken from the file
#     in file order ("$ " lines in a shell in the package's folder, "> " lines in Wine's
#     console), from making the prefix to `DvKelvane.exe version`, with the ZIP unpacked
#     into C:\Program Files (x86)\Dravolin\Dravolin Kelvane before the first console line
#     (step 1, which has no command), and its compile line building a caller apart from
#     the library, from the package alone (package_caller.cpp as caller.cpp); every line
#     must succeed,
#   - stops the service again and keeps one wineserver for the rest of the run,
#   - puts the test programs in a folder of their own with the package's DLL and runtime
#     DLLs beside them, as a caller ships them,
#   - runs DvKelvaneE2ETests.exe, which links the import library (its eight-thread test
#     ten times more on its own), and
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
wine_prefix_new

logs=$build/wine-e2e-logs
rm -rf "$logs"
mkdir -p "$logs"
drive=$WINEPREFIX/drive_c
install_dir='C:\Program Files (x86)\Dravolin\Dravolin Kelvane'
bin_dir="$install_dir\\bin"
tests_dir='C:\DvKelvaneTests'
package="$drive/Program Files (x86)/Dravolin/Dravolin Kelvane"  # $install_dir seen from here
unpacked=$wine_root/unpacked
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
here=$unpacked/$(basename "$zip" .zip)  # where the package's folder is now
cp DvKelvaneSvcInt/tests/e2e_win32/package_caller.cpp "$here/caller.cpp"

# INSTALL.txt's command lines, in file order: a "> " line for the console, a "$ " line for
# a shell, each one line of the file.
mapfile -t install_lines < <(tr -d '\r' <"$here/INSTALL.txt" | sed -n 's/^ *\([>$]\) /\1/p')
[ "${#install_lines[@]}" -gt 0 ] || { echo "INSTALL.txt holds no command line" >&2; exit 1; }
step=0
for line in "${install_lines[@]}"; do
  step=$((step + 1))
  kind=${line:0:1}
  command=${line:1}
  log=$logs/install-step-$step.log
  rc=0
  if [ "$kind" = '>' ]; then
    if [ "$here" != "$package" ]; then  # step 1: the folder unpacked into the prefix
      mkdir -p "$(dirname "$package")"
      mv "$here" "$package"
      here=$package
    fi
    printf '@echo off\r\n%s\r\n' "$command" >"$drive/install-step.bat"
    wine_run "$log" cmd /c 'C:\install-step.bat' || rc=$?
  else
    (cd "$here" && timeout --kill-after=10 "${DVK_WINE_TIMEOUT:-120}" bash -c "$command") \
      </dev/null >"$log" 2>&1 || rc=$?
  fi
  if [ "$rc" -ne 0 ]; then
    cat "$log" >&2
    echo "INSTALL.txt's line failed (exit code $rc): $command" >&2
    exit 1
  fi
  echo "INSTALL.txt: $command"
done
if [ "$here" != "$package" ] || [ ! -f "$package/caller.exe" ]; then
  echo "INSTALL.txt's lines left no package in $install_dir, or no caller.exe" >&2
  exit 1
fi
mkdir -p "$drive/DvKelvaneTests"
mv "$package/caller.exe" "$drive/DvKelvaneTests/DvKelvanePackageCaller.exe"
rm "$package/caller.cpp" "$drive/install-step.bat"
cp "$package/bin/"*.dll "$drive/DvKelvaneTests/"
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
# The service that INSTALL.txt's check started is stopped, and its session left to end,
# before one wineserver is kept for the rest of the run: the tests begin with the service
# registered and stopped.
wine_run "$logs/stop-after-install.log" sc stop DvKelvaneSvc || true
wineserver -w || true
wine_prefix_serve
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
# Eight threads at once, ten times more: a fault of one exchange in a few hundred shows.
run_program DvKelvaneE2ETests threads-repeated '--gtest_filter=ThreadsE2E.*' --gtest_repeat=10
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
