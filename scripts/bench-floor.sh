#!/usr/bin/env bash
# The floor benchmarks: builds the release preset and runs DvKelvaneFloorBench N times
# (default 5), then prints each ratio's median and spread (lowest and highest) over the runs.
# Extra arguments go to the benchmark (for example --benchmark_filter=AddAsset). Not part of
# the tests: figures, not verdicts. Take them while no build shares the cores.
#
# Usage: bash scripts/bench-floor.sh [RUNS] [benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  runs=$1
  shift
fi

cmake --preset release >/dev/null
cmake --build --preset release --target DvKelvaneFloorBench >/dev/null

# Other work on the cores skews every figure: the load before the runs is printed with them.
load=$(cut -d' ' -f1-3 /proc/loadavg)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((run = 1; run <= runs; run++)); do
  build/release/bench/DvKelvaneFloorBench --benchmark_format=json "$@" \
    >"$out/run$run.json" 2>"$out/run$run.log"
  # One line per ratio: benchmark/counter value.
  jq -r '.benchmarks[] | .name as $n | to_entries[]
         | select((.key | test("_per_")) or .key == "failed")
         | "\($n | sub("/iterations:1/real_time"; ""))/\(.key) \(.value)"' \
    "$out/run$run.json" >>"$out/ratios"
  # A benchmark that could not run (SkipWithError) gives no ratio: its reason is printed.
  jq -r '.benchmarks[] | select(.error_occurred == true)
         | "\(.name | sub("/iterations:1/real_time"; "")): not run: \(.error_message)"' \
    "$out/run$run.json" >>"$out/errors"
  echo "run $run of $runs done" >&2
done

echo "$(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" \
  "$(grep -q '^flags.* hypervisor' /proc/cpuinfo && echo '(virtual machine)')"
echo "load average before the runs: $load"
echo "ratio: median [lowest-highest] over $runs runs"
sort -k1,1 -k2,2g "$out/ratios" | awk '
  function flush() {
    if (name == "") return
    printf "%-58s %.3f [%.3f-%.3f]\n", name, values[int((count + 1) / 2)], values[1], values[count]
  }
  $1 != name { flush(); name = $1; count = 0 }
  { values[++count] = $2 }
  END { flush() }'
if [[ -s $out/errors ]]; then sort -u "$out/errors"; fi
