#!/usr/bin/env bash
# Installs the Debian packages that the Linux build, its tests and its benchmarks need
# (chromium and iproute2 for the browser test of the manager's page, curl for the main job's
# look at its API, jq for the summary of scripts/bench-floor.sh, redis-server and
# redis-tools for the floor benchmark's comparison with another local server, which starts
# a server of its own and never uses the system's, clang with libFuzzer for scripts/fuzz.sh,
# GCC's ThreadSanitizer runtime for the tsan preset, lintian for the packaging test, man,
# groff and zsh for the checks of the manual pages and the shell completion).
# Safe to run again: apt-get skips what is already there. Needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libjsoncpp-dev libsqlite3-dev sqlite3 libcli11-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev jq redis-server redis-tools
  clang-format binutils util-linux
  libcpp-httplib-dev
  chromium iproute2 curl
  dpkg-dev file systemd lintian
  man-db groff-base zsh
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  libtsan2
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# node and npm run the browser test. The machine's own (any packaged Node.js 18 or later)
# serve; only where neither is on PATH does Debian's come in.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then packages+=(nodejs npm); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
