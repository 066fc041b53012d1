#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them side by side, each for a bounded time, starting
# from its seed corpus in fuzz/corpus/TARGET. Fails when a target finds a crash, a leak or a
# time-out; what it found, and its log, stay in build/fuzz/findings/TARGET.
# Usage: bash scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 45)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-45}
targets=(frame_scanner_fuzz compact_writer_fuzz request_handler_fuzz library_reply_fuzz)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

findings=build/fuzz/findings
rm -rf "$findings"
pids=()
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
    echo "$target FAILED; input and log in $findings/$target:" >&2
    tail -n 40 "$findings/$target/log" >&2
    failed=1
  fi
done
exit "$failed"
