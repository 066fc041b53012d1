# Sourced by the Wine test scripts: a fresh, headless Wine prefix of this run's own.
#
#   wine_prefix_up         makes the prefix under a new temporary folder, boots it, leaves a
#                          persistent wineserver running, and installs an EXIT trap that
#                          ends every process of that prefix and removes the folder, also
#                          when the calling script fails: wine_prefix_new, then
#                          `wineboot -i`, then wine_prefix_serve.
#   wine_prefix_new        the temporary folder, the environment of its prefix and the EXIT
#                          trap, with no prefix made yet (for steps that make it themselves).
#   wine_prefix_serve      ends the prefix's current session, then keeps one persistent
#                          wineserver for the rest of the run, with the crash dialog off.
#   wine_gtest_ok LOG      true when LOG is the output of a GoogleTest program that ran to
#                          its end with no failure. A crashed program's exit code under
#                          Wine can be 0, so its code alone proves nothing.
#   wine_run LOG EXE ARGS  runs EXE under Wine with every stream on files (LOG gets stdout
#                          and stderr), and returns its exit code (modulo 256); 124 when
#                          it ran longer than $DVK_WINE_TIMEOUT seconds (default 120).
#
# Wine's output never goes into a pipe: the processes it starts on demand (services.exe and
# the like) inherit the streams and outlive the command, so a pipe would never close.

wine_prefix_up() {
  wine_prefix_new
  if ! wineboot -i </dev/null >"$wine_root/wineboot.log" 2>&1; then
    cat "$wine_root/wineboot.log" >&2
    echo "wineboot failed" >&2
    return 1
  fi
  wine_prefix_serve
}

wine_prefix_new() {
  wine_root=$(mktemp -d "${TMPDIR:-/tmp}/dvk-wine.XXXXXX")
  export WINEPREFIX=$wine_root/prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  trap wine_prefix_down EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

wine_prefix_serve() {
  # End the session so far (the boot's) before anything else, then keep one server for the
  # rest of the run, so that services live on between commands and only one services.exe
  # ever runs.
  wineserver -k || true
  wineserver -w || true
  wineserver -p </dev/null >/dev/null 2>&1
  # A crash prints a backtrace and exits instead of waiting for a dialog.
  wine_run "$wine_root/setup.log" reg add 'HKCU\Software\Wine\WineDbg' \
    /v ShowCrashDialog /t REG_DWORD /d 0 /f
  # Start the on-demand processes now, with streams that lead nowhere.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_prefix_down() {
  local rc=$?
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "${wine_root:-}" ]; then rm -rf "$wine_root"; fi
  exit "$rc"
}

wine_run() {
  local log=$1
  shift
  local rc=0
  timeout --kill-after=10 "${DVK_WINE_TIMEOUT:-120}" wine "$@" </dev/null >"$log" 2>&1 || rc=$?
  return "$rc"
}

wine_gtest_ok() {
  local log=$1
  grep -q '^\[  PASSED  \] [0-9]* test' "$log" && ! grep -q '^\[  FAILED  \]' "$log"
}
