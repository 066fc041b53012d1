#!/usr/bin/env bash
# Installs what the 32-bit Windows build and its Wine test stage need on a fresh Debian 12
# machine: the i386 architecture, Wine, the MinGW-w64 cross compiler, and the sources of
# JsonCpp, SQLite (as its amalgamation), GoogleTest and cpp-httplib to cross-build them from.
# Non-interactive and safe to run again. Needs root (or sudo).
#
# The sources land in $DVK_WIN32_SOURCES (default /usr/local/src/dvkelvane-win32):
#   jsoncpp/    JsonCpp 1.9.5 from Debian's source package
#   sqlite3/    sqlite3.c and sqlite3.h, the amalgamation built from Debian's source package
#               (whose unpacked tree is kept in sqlite3-src/)
#   benchmark/  Google Benchmark 1.7.1 from Debian's source package (for the Wine benchmarks)
#   cpp-httplib/  cpp-httplib 0.11.4 from Debian's source package: its whole header, which the
#               native package splits into a header and a shared library
# GoogleTest is read from /usr/src/googletest (package googletest).
set -euo pipefail

sources_root=${DVK_WIN32_SOURCES:-/usr/local/src/dvkelvane-win32}
export DEBIAN_FRONTEND=noninteractive

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

packages=(
  wine wine32 wine64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  binutils-mingw-w64-i686 cmake ninja-build make gcc libc6-dev dpkg-dev xz-utils tcl googletest
)

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  need_update=1
fi

# apt-get source needs a deb-src entry; mirror the deb entry of bookworm main.
src_list=/etc/apt/sources.list.d/dvkelvane-bookworm-src.sources
if [ ! -f "$src_list" ]; then
  "${sudo_cmd[@]}" tee "$src_list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ] || [ "$need_update" -eq 1 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
fi
if [ "${#missing[@]}" -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"${sudo_cmd[@]}" mkdir -p "$sources_root"

# Unpacks Debian's source package $1 into $sources_root/$2 (once).
fetch_source() {
  local package=$1 target=$2
  [ -f "$sources_root/$target/.fetched" ] && return 0
  local work
  work=$(mktemp -d)
  (cd "$work" && apt-get source -qq "$package" >/dev/null)
  local tree
  tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$tree" ] || { echo "apt-get source $package unpacked nothing" >&2; exit 1; }
  "${sudo_cmd[@]}" rm -rf "$sources_root/$target"
  "${sudo_cmd[@]}" mv "$tree" "$sources_root/$target"
  "${sudo_cmd[@]}" touch "$sources_root/$target/.fetched"
  rm -rf "$work"
}

fetch_source libjsoncpp jsoncpp
fetch_source benchmark benchmark
fetch_source cpp-httplib cpp-httplib

# SQLite ships as a full tree; the amalgamation (sqlite3.c, sqlite3.h) is built with tclsh.
fetch_source sqlite3 sqlite3-src
if [ ! -f "$sources_root/sqlite3/sqlite3.c" ]; then
  work=$(mktemp -d)
  cp -a "$sources_root/sqlite3-src/." "$work/"
  (cd "$work" && ./configure --quiet >/dev/null && make -s sqlite3.c >/dev/null)
  "${sudo_cmd[@]}" mkdir -p "$sources_root/sqlite3"
  "${sudo_cmd[@]}" cp "$work/sqlite3.c" "$work/sqlite3.h" "$work/sqlite3ext.h" "$sources_root/sqlite3/"
  rm -rf "$work"
fi

[ -f /usr/src/googletest/CMakeLists.txt ] || { echo "googletest sources missing" >&2; exit 1; }
echo "windows build dependencies ready in $sources_root"
