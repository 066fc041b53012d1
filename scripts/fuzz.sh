#!/usr/bin/env bash
# Explores with the libFuzzer targets: builds the fuzz preset (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target side by side for SECONDS each (default
# 300), starting from its seed corpus in fuzz/corpus/TARGET and from what earlier runs
# explored. Not part of scripts/test.sh: what the test command gates on is the replay of
# fuzz/corpus as ctest tests (FuzzCorpus.TARGET) in every native build.
#
# What a run finds stays, run after run, in build/fuzz/findings/TARGET: crash-*, leak-*,
# timeout-* and oom-* inputs, the explored corpus in corpus/, and the last run's log. README
# ("Fuzzing") says how a finding becomes a case. Exits 1 when a target found something in
# this run. Interrupted or cut by a timeout, it ends its fuzzers before it exits.
# Usage: bash scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

seconds=${1:-300}
targets=(frame_scanner_fuzz compact_writer_fuzz request_handler_fuzz library_reply_fuzz)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

findings=build/fuzz/findings
pids=()
end_fuzzers() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap end_fuzzers EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for target in "${targets[@]}"; do
  mkdir -p "$findings/$target/corpus"
  # -max_total_time ends a run; the outer timeout ends one that hangs past it. An input
  # that takes 30 s is a finding (generous: other builds may share the machine).
  timeout --kill-after=10 $((seconds + 60)) "build/fuzz/fuzz/$target" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$findings/$target/" "$findings/$target/corpus" "fuzz/corpus/$target" \
    >"$findings/$target/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "$target: $(grep -E '^Done [0-9]+ runs' "$findings/$target/log" || echo done)"
  else
    echo "$target FOUND something; its input and log are in $findings/$target:" >&2
    tail -n 40 "$findings/$target/log" >&2
    failed=1
  fi
done
pids=()
exit "$failed"
