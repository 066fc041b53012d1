#!/usr/bin/env bash
# The main job, from a fresh Debian 12 machine: installs what is missing, builds the release
# configuration of everything, then runs a short session through the manager DvKelvane
# against the storage service DvKelvaneSvc started in the background (scripts/main-session.sh),
# and stops the service. Exits 0 only when every step did what it shows.
#
#   scripts/main.sh [--store PATH]    a fresh store in a temporary folder unless PATH is named
#
# The service listens on the machine-wide default endpoint. So that the session meets no
# other service there (and changes no other store), it runs in a network namespace of its
# own: as root with unshare -n, otherwise in a user namespace with unshare -rn. Where
# neither is allowed it runs on the machine's endpoint, and refuses to start if another
# service already answers there.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

build=build/release
if [ ! -x "$build/DvKelvaneSvc/DvKelvaneSvc" ]; then
  echo "main job: the storage service is not part of this build; built only" >&2
  [ "${CI:-}" != true ] || exit 1
  exit 0
fi

session=(bash scripts/main-session.sh "$build" "$@")
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  exec unshare -n "${session[@]}"
elif unshare -rn true 2>/dev/null; then
  exec unshare -rn "${session[@]}"
fi
echo "main job: no private network namespace here; the session uses the machine's endpoint"
exec "${session[@]}"
