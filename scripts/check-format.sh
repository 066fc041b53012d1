#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it with the
# project's .clang-format, and names each such file (the build's `format-check` target runs
# this). One clang-format run over the files git tracks (every file below the top folder
# outside build/ where git is missing): a few seconds, no network.
# Fix the files with: bash scripts/check-format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' file; do files+=("$file"); done \
    < <(git ls-files -z -- '*.cpp' '*.cc' '*.c' '*.h' '*.hpp')
else
  while IFS= read -r -d '' file; do files+=("$file"); done \
    < <(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' \
      -o -name '*.h' -o -name '*.hpp' \) -print0)
fi
[ "${#files[@]}" -gt 0 ] || exit 0

if [ "${1:-}" = "--fix" ]; then
  "$clang_format" -i --style=file "${files[@]}"
  exit 0
fi

drifted=()
for file in "${files[@]}"; do
  if ! "$clang_format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    drifted+=("$file")
  fi
done
if [ "${#drifted[@]}" -gt 0 ]; then
  printf 'not formatted with .clang-format: %s\n' "${drifted[@]}" >&2
  echo "fix with: bash scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files formatted with .clang-format"
