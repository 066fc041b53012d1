#!/usr/bin/env bash
# The library accepts a service that runs as the system account "dvkelvane" and refuses
# one that runs as anybody else. As root, in a network and mount namespace of its own: a
# throwaway "dvkelvane" account is laid over /etc/passwd there, the real service runs as
# that account, then a squatter (the same program) runs as another account; the manager,
# run as a third account, must reach the first and be refused by the second.
#
#   service_account_test.sh MANAGER SERVICE    exit 77 (skipped) where not root; where
#                                              CI=true, exit 1 (failed) instead
set -euo pipefail
manager=$1
service=$2
if [ "$(id -u)" -ne 0 ] || ! unshare -mn true 2>/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "failed: needs root and unshare -mn, and CI=true" >&2
    exit 1
  fi
  echo "skipped: needs root and unshare -mn"
  exit 77
fi
if [ "${DVK_IN_NAMESPACE:-}" != 1 ]; then
  exec env DVK_IN_NAMESPACE=1 unshare -mn "$0" "$@"
fi

account_uid=61234 squatter_uid=61235 caller_uid=61236
work=$(mktemp -d)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

{ grep -v '^dvkelvane:' /etc/passwd
  echo "dvkelvane:x:$account_uid:$account_uid:throwaway:/nonexistent:/usr/sbin/nologin"
} >"$work/passwd"
mount --bind "$work/passwd" /etc/passwd

as_user() {
  local uid=$1
  shift
  exec setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"
}

# Starts the service as uid with a store of its own and waits until it listens.
start_service() {
  local uid=$1
  mkdir -p "$work/store-$uid"
  chown "$uid:$uid" "$work/store-$uid"
  (as_user "$uid" "$service" --store "$work/store-$uid/store.db" 2>"$work/service-$uid.log") &
  service_pid=$!
  for _ in $(seq 100); do
    grep -q '@KelvaneServiceRequestManager' /proc/net/unix && return 0
    sleep 0.05
  done
  cat "$work/service-$uid.log"
  echo "the service as uid $uid did not start listening"
  exit 1
}

# Stops the service and waits until its socket is gone.
stop_service() {
  kill "$service_pid"
  wait "$service_pid" || true
  service_pid=
  for _ in $(seq 100); do
    grep -q '@KelvaneServiceRequestManager' /proc/net/unix || return 0
    sleep 0.05
  done
  echo "the service did not stop listening"
  exit 1
}

failed=0
start_service "$account_uid"
if ! (as_user "$caller_uid" "$manager" version); then
  echo "FAILED: the service under the account dvkelvane was refused"
  failed=1
fi
stop_service

start_service "$squatter_uid"
rc=0
(as_user "$caller_uid" "$manager" version) >"$work/squatter.out" 2>&1 || rc=$?
if [ "$rc" -ne 4 ]; then
  cat "$work/squatter.out"
  echo "FAILED: a squatter under uid $squatter_uid was not refused (exit code $rc, not 4: no answer)"
  failed=1
fi
stop_service

[ "$failed" -eq 0 ] && echo "passed: dvkelvane accepted, squatter refused"
exit "$failed"
