#!/usr/bin/env bash
# The project as its users meet it. Builds the Debian packages (`cmake --workflow --preset
# package`), installs them with apt-get, checks the installed units (systemd-analyze verify,
# and an exposure of at most 3.0 by systemd-analyze security), builds the example program
# outside the tree against the installed library twice (find_package, pkg-config), and runs
# it and the installed manager against the installed service started as its unit starts it
# (socket activation, as the account dvkelvane), in a network namespace of its own, and
# `DvKelvane launch` from the folder that the package recorded. lintian finds no error and
# no warning in the packages; before they are installed, `cmake --install --prefix` of a
# plain build gives programs that run from that prefix and a .pc file of plain paths. Last,
# a project embeds the source tree with add_subdirectory where only JsonCpp is to be found,
# and its install holds nothing of this one.
#
# Needs root (or sudo). Whatever it installed it removes again on exit, also on failure:
# the packages, the account dvkelvane when it made it. Each step is bounded: apt-get waits
# at most 120 s for the package lock, the service at most 5 s to listen.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
packages=(libdvkelvanesvcint1 libdvkelvanesvcint-dev dvkelvanesvc dvkelvane)
apt_options=(-y -qq -o DPkg::Lock::Timeout=120)

echo "-- the example of README's \"Using the library\" is examples/inventory/inventory.cpp"
awk '/^## Using the library/{u=1} u&&/^```cpp/{c=1; next} c&&/^```/{exit} c' README.md |
  diff - examples/inventory/inventory.cpp

echo "-- building the packages"
mkdir -p build
cmake --workflow --preset package >build/package.log 2>&1 || { cat build/package.log; exit 1; }
debs=(build/package/packages/*.deb)

echo "-- lintian: no error and no warning"
lintian --fail-on error,warning "${debs[@]}"

for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "$p is installed already; this test would remove it afterwards, so it stops here" >&2
    exit 1
  fi
done
account_existed=0
getent passwd dvkelvane >/dev/null && account_existed=1

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  set +e
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get purge "${apt_options[@]}" "${packages[@]}" >/dev/null 2>&1
  if [ "$account_existed" -eq 0 ] && getent passwd dvkelvane >/dev/null; then
    "${sudo_cmd[@]}" userdel dvkelvane
    getent group dvkelvane >/dev/null && "${sudo_cmd[@]}" groupdel dvkelvane
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "-- installed to a prefix of its own, without the packages"
cmake -S . -B "$work/plain" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDVK_BUILD_TESTS=OFF \
  -DDVK_BUILD_BENCHMARKS=OFF >"$work/plain.log" 2>&1 || { cat "$work/plain.log"; exit 1; }
cmake --build "$work/plain" >"$work/plain.log" 2>&1 || { cat "$work/plain.log"; exit 1; }
cmake --install "$work/plain" --prefix "$work/prefix" >/dev/null
"$work/prefix/bin/DvKelvane" --version
"$work/prefix/bin/DvKelvaneSvc" --version
cmp LICENSE "$work/prefix/share/doc/DvKelvane/LICENSE"
# shellcheck disable=SC2016 # $ORIGIN is the loader's
readelf -d "$work/prefix/bin/DvKelvane" | grep -q 'RUNPATH.*\[\$ORIGIN/\.\./lib\]'
pc_flags=$(PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig pkg-config --cflags --libs DvKelvaneSvcInt | xargs)
[ "$pc_flags" = "-I$work/prefix/include -L$work/prefix/lib -lDvKelvaneSvcInt" ] ||
  { echo "pkg-config gives $pc_flags"; exit 1; }

echo "-- installing ${debs[*]}"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install "${apt_options[@]}" \
  --no-install-recommends "${debs[@]/#/./}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
getent passwd dvkelvane >/dev/null || { echo "the package made no account dvkelvane"; exit 1; }

echo "-- checking the installed units"
units=(/usr/lib/systemd/system/DvKelvaneSvc.socket /usr/lib/systemd/system/DvKelvaneSvc.service)
systemd-analyze verify "${units[@]}"
# The exposure scale of --threshold is ten times the printed one: 30 is 3.0.
systemd-analyze security --offline=true --threshold=30 "${units[1]}" | tail -n 1

pc_flags=$(pkg-config --cflags --libs DvKelvaneSvcInt | xargs)
[ "$pc_flags" = "-lDvKelvaneSvcInt" ] || { echo "pkg-config gives $pc_flags"; exit 1; }

echo "-- building the example outside the tree"
cp -r examples/inventory "$work/src"
cmake -S "$work/src" -B "$work/with-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/with-cmake" >/dev/null
# shellcheck disable=SC2046 # the flags are words
g++ -std=c++17 -o "$work/with-pkg-config" "$work/src/inventory.cpp" \
  $(pkg-config --cflags --libs DvKelvaneSvcInt)

echo "-- running them against the installed service"
"${sudo_cmd[@]}" env DVK_WORK="$work" unshare -n \
  bash "$repo/scripts/packaged-session.sh" "$work/with-cmake/inventory" "$work/with-pkg-config"

echo "-- embedding the source tree: the library alone, with JsonCpp only"
mkdir -p "$work/embed"
cat >"$work/embed/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(EmbedsDvKelvane LANGUAGES CXX)
add_subdirectory("$repo" dvkelvane)
add_subdirectory("$repo/examples/inventory" inventory)
if(TARGET DvKelvaneSvc OR TARGET DvKelvane OR TARGET DvKelvaneSvcIntTests)
  message(FATAL_ERROR "an embedded DvKelvane builds more than the library")
endif()
CMAKE
cmake -S "$work/embed" -B "$work/embed/build" -G Ninja -DBUILD_TESTING=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/embed.log" 2>&1 || { cat "$work/embed.log"; exit 1; }
cmake --build "$work/embed/build" >"$work/embed.log" 2>&1 || { cat "$work/embed.log"; exit 1; }
# DVK_INSTALL is off where the project is embedded: the embedding install holds none of it.
cmake --install "$work/embed/build" --prefix "$work/embed/prefix" >/dev/null
if [ -n "$(find "$work/embed/prefix" -type f 2>/dev/null)" ]; then
  echo "an embedded DvKelvane installs its files:"; find "$work/embed/prefix" -type f; exit 1
fi
echo "packages: passed"
