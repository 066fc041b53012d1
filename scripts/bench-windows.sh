#!/usr/bin/env bash
# The named-pipe benchmarks under Wine: cross-builds the win32-bench preset (Release) and
# runs DvKelvanePipeBench in a fresh prefix of its own. Extra arguments go to the benchmark
# (for example --benchmark_repetitions=3). Not part of the tests: figures, not verdicts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(pwd)/build/win32-bench

bash scripts/install-windows-deps.sh
cmake --preset win32-bench >/dev/null
cmake --build --preset win32-bench

# shellcheck source=wine-prefix.sh
source scripts/wine-prefix.sh
wine_prefix_up
log=$build/pipe-bench.log
rc=0
DVK_WINE_TIMEOUT=600 wine_run "$log" "$build/bench/DvKelvanePipeBench.exe" "$@" || rc=$?
cat "$log"
exit "$rc"
