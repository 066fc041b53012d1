#!/usr/bin/env bash
# Part of scripts/test-packages.sh, run as root in a network namespace of its own: the
# installed service, started twice as its unit starts it (the unit's ExecStart as the
# account dvkelvane, the store in a fresh state directory), answers the example program
# and the installed manager run by an unprivileged user.
#   1. socket activation: the socket made by a root listener (systemd-socket-activate);
#   2. the service listening itself as dvkelvane, which the library accepts by its account;
#      there `DvKelvane launch` starts the installed manager, which asks it for its version.
#
#   packaged-session.sh INVENTORY-CMAKE INVENTORY-PKG-CONFIG    (DVK_WORK: a scratch folder)
set -euo pipefail
inventory_cmake=$1
inventory_pc=$2
work=${DVK_WORK:?}
unit=/usr/lib/systemd/system/DvKelvaneSvc.service
endpoint=@KelvaneServiceRequestManager
service_pid=
trap '[ -z "$service_pid" ] || { kill "$service_pid"; wait "$service_pid"; } || true' EXIT

# The unit's command line, its state directory replaced by a fresh one.
command_for() {
  local state=$work/state-$1
  mkdir -m 700 "$state"
  chown dvkelvane:dvkelvane "$state"
  sed -n 's/^ExecStart=//p' "$unit" | sed "s|/var/lib/dvkelvane|$state|g"
}

wait_listening() {
  for _ in $(seq 100); do
    grep -q "$endpoint" /proc/net/unix && return 0
    sleep 0.05
  done
  echo "the service did not listen"
  exit 1
}

stop_service() {
  kill "$service_pid"
  wait "$service_pid" || true
  service_pid=
}

as_dvkelvane=(setpriv --reuid=dvkelvane --regid=dvkelvane --init-groups)
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

check_inventory() {
  local output
  output=$("$@")
  echo "$output"
  grep -qx 'product Dravolin&Tool&2.0&en' <<<"$output"
  grep -q '^asset 5&U100 state 2 ' <<<"$output"
}

echo "- socket activation"
read -ra command <<<"$(command_for activated)"
systemd-socket-activate -l "$endpoint" "${as_dvkelvane[@]}" "${command[@]}" 2>"$work/activated.log" &
service_pid=$!
wait_listening
check_inventory "$inventory_cmake"
listed=$("${as_nobody[@]}" DvKelvane products list)
echo "$listed"
grep -q '^Dravolin  *Tool  *2.0  *en  *Dravolin&Tool&2.0&en$' <<<"$listed"
stop_service

echo "- the service listening as dvkelvane"
read -ra command <<<"$(command_for direct)"
"${as_dvkelvane[@]}" "${command[@]}" 2>"$work/direct.log" &
service_pid=$!
wait_listening
check_inventory "${as_nobody[@]}" "$inventory_pc"
"${as_nobody[@]}" DvKelvane version

echo "- launch: the manager started from the folder in /etc/dvkelvane/location"
launched=$work/launched
mkdir -m 700 "$launched"
chown nobody:nogroup "$launched"
"${as_nobody[@]}" DvKelvane launch "version --log $launched/wire.log"
for _ in $(seq 100); do
  grep -q '^SDK R:' "$launched/wire.log" 2>/dev/null && break
  sleep 0.05
done
grep -q '^SDK R:' "$launched/wire.log" || { echo "the launched manager asked nothing"; exit 1; }
stop_service
