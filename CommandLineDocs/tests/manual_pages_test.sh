#!/usr/bin/env bash
# Each manual page given renders with groff's and man's warnings on and none is given, and
# has the sections a reader looks for.
set -uo pipefail
failed=0
for page in "$@"; do
  for check in "groff -ww -z -man $page" "env MANWIDTH=80 man --warnings -l $page"; do
    warnings=$($check 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
      echo "FAIL: $check warns:"
      echo "$warnings"
      failed=1
    fi
  done
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT CODES" "SEE ALSO"; do
    if ! grep -q "^$section" <<<"$text"; then
      echo "FAIL: $page has no $section section"
      failed=1
    fi
  done
done
exit "$failed"
