#!/usr/bin/env bash
# The scripted session of the main job: starts DvKelvaneSvc in the background, shows the
# system working through the manager DvKelvane, checks that every step printed what it
# should, and stops the service. Exits 0 only when every step did what it shows.
#
#   scripts/main-session.sh BUILD_DIR [--store PATH]
#
# BUILD_DIR holds DvKelvaneSvc/DvKelvaneSvc and DvKelvane/DvKelvane. Without --store the
# service runs on a fresh store in a temporary folder, removed afterwards; with it, on that
# store, from which the session first removes what an earlier run of it left. The service
# listens on the machine's default endpoint: scripts/main.sh runs this script in a network
# namespace of its own when it can, so that it meets no other service.
set -euo pipefail

build=${1:?usage: main-session.sh BUILD_DIR [--store PATH]}
shift
store=""
while [ $# -gt 0 ]; do
  case $1 in
    --store) store=${2:?--store needs a path}; shift 2 ;;
    *) echo "main-session.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

service_bin=$build/DvKelvaneSvc/DvKelvaneSvc
manager_bin=$build/DvKelvane/DvKelvane
for program in "$service_bin" "$manager_bin"; do
  [ -x "$program" ] || { echo "main-session.sh: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/dvkelvane-main.XXXXXX")
[ -n "$store" ] || store=$work/store.db
service_pid=""
ui_pid=""

stop_service() {
  [ -n "$service_pid" ] || return 0
  kill -TERM "$service_pid" 2>/dev/null || true
  local rc=0
  wait "$service_pid" || rc=$?
  service_pid=""
  return "$rc"
}

finish() {
  local rc=$?
  if [ -n "$ui_pid" ]; then kill -TERM "$ui_pid" 2>/dev/null || true; wait "$ui_pid" || true; fi
  stop_service || true
  if [ "$rc" -ne 0 ] && [ -f "$work/service.log" ]; then
    echo "--- service log" >&2
    cat "$work/service.log" >&2
  fi
  rm -rf "$work"
  exit "$rc"
}
trap finish EXIT

fail() {
  echo >&2
  echo "main job FAILED: $*" >&2
  exit 1
}

step() {
  echo
  echo "== $*"
}

# run ARGS...: shows and runs one manager command; its output lands in $out, and a run that
# does not exit 0 fails the job.
run() {
  echo "\$ DvKelvane $*"
  local rc=0
  out=$("$manager_bin" "$@" 2>"$work/stderr") || rc=$?
  [ -z "$out" ] || printf '%s\n' "$out"
  cat "$work/stderr" >&2
  [ "$rc" -eq 0 ] || fail "'DvKelvane $*' exited with $rc"
}

# expect TEXT / expect_not TEXT: what the last run printed must (not) hold TEXT.
expect() {
  grep -qF -- "$1" <<<"$out" || fail "the output above lacks: $1"
}
expect_not() {
  if grep -qF -- "$1" <<<"$out"; then fail "the output above should not hold: $1"; fi
}

# Nothing else may answer on the endpoint: the session would change another service's store.
if "$manager_bin" version >/dev/null 2>&1; then
  fail "another service already answers on the default endpoint; stop it, or run scripts/main.sh, which runs this session in a private network namespace"
fi

step "Start DvKelvaneSvc in the background on the store $store"
"$service_bin" --store "$store" >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 1 100); do
  "$manager_bin" version >/dev/null 2>&1 && break
  kill -0 "$service_pid" 2>/dev/null || fail "DvKelvaneSvc ended at start"
  sleep 0.1
done
"$manager_bin" version >/dev/null 2>&1 || fail "DvKelvaneSvc did not answer within 10 seconds"
cat "$work/service.log"

# What an earlier run of this session left in a named store.
for key in "Dravolin Tool 2.0" "Dravolin Suite 10.1"; do
  # shellcheck disable=SC2086
  "$manager_bin" products remove $key >/dev/null 2>&1 || true
done
for asset in "5 U100" "5 U101" "2 D200" "5 U300"; do
  # shellcheck disable=SC2086
  "$manager_bin" assets remove $asset >/dev/null 2>&1 || true
done

step "The versions of the library and the service, and the store's identifier"
run version
expect "library DvKelvaneSvcInt  1.0"
expect "Store identifier: {"

step "Two products added and listed"
run products add Dravolin Tool 2.0 en
expect "Added product Dravolin&Tool&2.0&en."
run products add Dravolin Suite 10.1 fr
run products list
expect "Dravolin  Suite  10.1  fr  Dravolin&Suite&10.1&fr"
expect "Dravolin  Tool   2.0   en  Dravolin&Tool&2.0&en"

step "Assets with update descriptions added: two updates (type 5) and a driver (type 2) of the tool, one update of the suite"
cat >"$work/U100.json" <<'EOF'
{
  "upi": "Dravolin&Tool&2.0&en", "updateId": "U100",
  "name": "tool-2.0.1", "displayName": "Tool 2.0.1", "severity": "critical",
  "releaseDate": "2026-11-02", "shortDesc": "Closes a security hole",
  "relNotesUrl": "https://updates.example.com/tool/2.0.1/notes",
  "files": [{"name": "tool-2.0.1.msi", "type": "msi",
             "url": "https://updates.example.com/tool/2.0.1/tool-2.0.1.msi", "size": "48213504"}]
}
EOF
run assets add 5 U100 --state 2 "@$work/U100.json"
expect "Added asset 5&U100."
echo '{"upi":"Dravolin&Tool&2.0&en","updateId":"U101","name":"tool-2.0.2","displayName":"Tool 2.0.2","severity":"optional","releaseDate":"2026-12-10","files":[{"name":"tool-2.0.2.msi","type":"msi","url":"https://updates.example.com/tool/2.0.2/tool-2.0.2.msi","size":"1048576"}]}' \
  >"$work/U101.json"
run assets add 5 U101 --state 2 - <"$work/U101.json"
run assets add 2 D200 --state 1 '{"upi":"Dravolin&Tool&2.0&en","name":"usb-driver","displayName":"USB driver 4.1","severity":"recommended","releaseDate":"2026-10-20","files":[{"name":"usb-4.1.inf","type":"inf","url":"https://updates.example.com/drivers/usb-4.1.inf","size":"20480"}]}'
run assets add 5 U300 --state 2 '{"upi":"Dravolin&Suite&10.1&fr","updateId":"U300","name":"suite-10.1.1","displayName":"Suite 10.1.1"}'
run assets list
for id in U100 U101 D200 U300; do expect "  $id  "; done

step "The update details of the tool without assets of type 5, then with every type"
run updates Dravolin Tool 2.0 en --exclude 5
expect "usb-4.1.inf"
expect_not "U100"
expect "1 update of Dravolin&Tool&2.0&en"
run updates Dravolin Tool 2.0 en
expect "tool-2.0.1.msi"
expect "48213504"
expect "tool-2.0.2.msi"
expect "3 updates of Dravolin&Tool&2.0&en"
expect_not "U300"

step "A state changed: update U101 set to 14, which update details never list"
run assets state 5 U101 14
expect "Set the state of asset 5&U101 to 14."
run assets get 5 U101
expect '"state": "14"'
run updates Dravolin Tool 2.0 en
expect_not "U101"
expect "2 updates of Dravolin&Tool&2.0&en"

step "The tool removed with its assets of type 5; its driver and the suite stay"
run products remove Dravolin Tool 2.0
expect "Removed product Dravolin&Tool&2.0 and its assets of type 5."
run products list
expect_not "Dravolin&Tool&2.0&en"
expect "Dravolin&Suite&10.1&fr"
run assets list
expect_not "U100"
expect_not "U101"
expect "  D200  "
expect "  U300  "

step "The wire log of one exchange"
run --log "$work/wire.log" --json assets get 2 D200
expect '"id": "D200"'
echo "\$ cat wire.log"
out=$(cat "$work/wire.log")
printf '%s\n' "$out"
expect 'SDK S:{"_COLLECTION":"_Asset","_COMMAND":"FIND","_KEY":"2&D200","_PROTOCOL":"SDS-V1"}'
expect 'SDK R:{'
expect '"_ERROR":"SUCCESS"'
[ "$(wc -l <"$work/wire.log")" -eq 2 ] || fail "the wire log should hold two lines"

step "The same store through the manager's page: DvKelvane ui and its JSON API"
# A fresh network namespace has its loopback device down; the page is served on 127.0.0.1.
ip link set lo up 2>/dev/null || true
echo "\$ DvKelvane ui --no-open &"
"$manager_bin" ui --no-open >"$work/ui.out" 2>"$work/ui.err" &
ui_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/ui.out" ] && break
  kill -0 "$ui_pid" 2>/dev/null || fail "DvKelvane ui ended at start: $(cat "$work/ui.err")"
  sleep 0.1
done
address=$(head -n 1 "$work/ui.out")
token=${address##*#token=}
base=${address%%/#token=*}
[ -n "$token" ] && [ "$base" != "$address" ] || fail "DvKelvane ui printed no address: $address"
# The token is the page's key: shown here only by its length.
echo "${base}/#token=(${#token} hex digits)"
api() {
  echo "\$ curl -H 'X-DvKelvane-Token: ...' ${base}$1"
  out=$(curl -sS --max-time 10 -H "X-DvKelvane-Token: $token" "${base}$1") ||
    fail "the page's API did not answer $1"
  printf '%s\n' "$out"
}
api /api/products
expect '"upi":"Dravolin&Suite&10.1&fr"'
expect_not "Dravolin&Tool&2.0&en"
api "/api/assets?type=2"
expect '"id":"D200"'
kill -TERM "$ui_pid"
wait "$ui_pid" || fail "DvKelvane ui did not stop cleanly"
ui_pid=""

step "Stop DvKelvaneSvc"
stop_service || fail "DvKelvaneSvc did not stop cleanly"
cat "$work/service.log"
grep -q "stopped" "$work/service.log" || fail "the service log lacks its stop"

echo
echo "main job: every step did what it shows"
