#!/usr/bin/env bash
# Fails unless the Windows DLL exports exactly the two functions under their undecorated
# names, and imports no MinGW runtime DLL (it must load with nothing beside it).
# Usage: check_exports_pe.sh OBJDUMP DLL
set -euo pipefail
objdump=$1
dll=$2
dump=$("$objdump" -p "$dll")
actual=$(awk '/^\[Ordinal\/Name Pointer\] Table/{t=1; next} t&&NF==0{t=0} t{print $NF}' <<<"$dump" |
  sort)
expected=$(printf '%s\n' CreateSecureDataStorageHandle ReleaseSecureDataStorageHandle | sort)
if [ "$actual" != "$expected" ]; then
  echo "unexpected export table of $dll:"
  echo "$actual"
  exit 1
fi
imports=$(awk '/DLL Name:/{print $3}' <<<"$dump" | sort -u)
if grep -qiE 'libgcc|libstdc|libwinpthread' <<<"$imports"; then
  echo "$dll needs MinGW runtime DLLs:"
  echo "$imports"
  exit 1
fi
echo "exports: $(echo $actual); imports: $(echo $imports)"
