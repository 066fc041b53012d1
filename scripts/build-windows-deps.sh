#!/usr/bin/env bash
# Cross-builds the libraries that the 32-bit Windows build links (JsonCpp, GoogleTest with
# GoogleMock, SQLite, Google Benchmark) with the project's MinGW toolchain, as static
# libraries, and installs them into PREFIX, with the header-only cpp-httplib. Usage: build-windows-deps.sh PREFIX
#
# Each library is built once per prefix: PREFIX/.built-NAME marks it done, so that a second
# run only builds what is missing. The sources are the ones scripts/install-windows-deps.sh
# fetched.
set -euo pipefail

prefix=${1:?usage: build-windows-deps.sh PREFIX}
repo=$(cd "$(dirname "$0")/.." && pwd)
sources_root=${DVK_WIN32_SOURCES:-/usr/local/src/dvkelvane-win32}
toolchain=$repo/cmake/mingw-i686.cmake
libraries=(jsoncpp googletest sqlite3 benchmark httplib)

missing=0
for name in "${libraries[@]}"; do [ -f "$prefix/.built-$name" ] || missing=1; done
[ "$missing" -eq 1 ] || exit 0

for need in "$sources_root/jsoncpp/CMakeLists.txt" "$sources_root/sqlite3/sqlite3.c" \
  "$sources_root/benchmark/CMakeLists.txt" "$sources_root/cpp-httplib/httplib.h" \
  /usr/src/googletest/CMakeLists.txt; do
  if [ ! -f "$need" ]; then
    echo "missing $need: run scripts/install-windows-deps.sh first" >&2
    exit 1
  fi
done

mkdir -p "$prefix"
work=$prefix/.work
rm -rf "$work"
mkdir -p "$work"
log=$work/build.log
echo "building the Windows dependencies into $prefix (log: $log)"

common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF)

# Builds the CMake project in $2 (extra arguments after it) in $work/$1 and installs it,
# unless an earlier run did.
cmake_install() {
  local name=$1 source=$2
  shift 2
  [ -f "$prefix/.built-$name" ] && return 0
  if ! { cmake -S "$source" -B "$work/$name" "${common[@]}" "$@" &&
    cmake --build "$work/$name" && cmake --install "$work/$name"; } >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "building $name for Windows failed (log: $log)" >&2
    exit 1
  fi
  touch "$prefix/.built-$name"
}

cmake_install jsoncpp "$sources_root/jsoncpp" \
  -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
  -DJSONCPP_WITH_EXAMPLE=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
  -DJSONCPP_WITH_CMAKE_PACKAGE=ON -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF

cmake_install googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# SQLite: the amalgamation as one static library; CMake's FindSQLite3 finds it in the
# prefix as SQLite::SQLite3.
mkdir -p "$work/sqlite3-project"
cp "$sources_root/sqlite3/sqlite3.c" "$sources_root/sqlite3/sqlite3.h" \
  "$sources_root/sqlite3/sqlite3ext.h" "$work/sqlite3-project/"
cat >"$work/sqlite3-project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(sqlite3 C)
add_library(sqlite3 STATIC sqlite3.c)
target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
install(TARGETS sqlite3 ARCHIVE DESTINATION lib)
install(FILES sqlite3.h sqlite3ext.h DESTINATION include)
EOF
cmake_install sqlite3 "$work/sqlite3-project"

cmake_install benchmark "$sources_root/benchmark" -DBENCHMARK_ENABLE_TESTING=OFF \
  -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON \
  -DBENCHMARK_INSTALL_DOCS=OFF -DGIT_VERSION=1.7.1

# cpp-httplib: one header, nothing to build.
if [ ! -f "$prefix/.built-httplib" ]; then
  install -Dm644 "$sources_root/cpp-httplib/httplib.h" "$prefix/include/httplib.h"
  touch "$prefix/.built-httplib"
fi

rm -rf "$work"
echo "windows dependencies ready in $prefix"
