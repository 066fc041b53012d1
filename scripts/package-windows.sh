#!/usr/bin/env bash
# The Windows package: builds the win32-release preset (optimised, no tests), stages it
# with `cmake --install`, and zips it into build/win32-release/DvKelvane-VERSION-win32.zip,
# whose one folder DvKelvane-VERSION-win32 holds bin\ (the DLL, the service, the manager,
# the MinGW runtime DLLs), include\, lib\ (the import library), INSTALL.txt, LICENSE.txt and
# licenses\ (the licences of what it ships, one for every binary). Prints the
# ZIP's path last. Installs the cross compiler and the dependency sources first if missing
# (root or sudo for apt-get).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/win32-release

bash scripts/install-windows-deps.sh >/dev/null
cmake --preset win32-release >/dev/null
cmake --build --preset win32-release

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=DvKelvane-$version-win32
stage=$build/package-stage
rm -rf "$stage" "$build"/DvKelvane-*-win32.zip
cmake --install "$build" --prefix "$stage/$name" --strip >/dev/null
# The runtime DLLs come with their debugging sections; the package does without them.
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
"$strip" --strip-debug "$stage/$name"/bin/lib*.dll
# Every binary shipped is covered by a licence that licenses/README.txt names.
for binary in "$stage/$name"/bin/*; do
  grep -qF "bin\\${binary##*/}" "$stage/$name/licenses/README.txt" ||
    { echo "no licence in the package names bin\\${binary##*/}" >&2; exit 1; }
done
(cd "$stage" && cmake -E tar cf "../$name.zip" --format=zip "$name")
rm -rf "$stage"
echo "$(pwd)/$build/$name.zip"
