#!/usr/bin/env bash
# Fails unless the Windows DLL exports exactly the two functions under their undecorated
# names, and takes the GCC and C++ runtimes from their DLLs (libgcc_s_dw2-1.dll,
# libstdc++-6.dll): a static copy would carry an unwinder of its own, and the library's
# exceptions would not reach its callers.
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
for runtime in libgcc_s_dw2-1.dll libstdc++-6.dll; do
  if ! grep -qxF "$runtime" <<<"$imports"; then
    echo "$dll does not share $runtime with its callers; it imports:"
    echo "$imports"
    exit 1
  fi
done
echo "exports: $(echo $actual); imports: $(echo $imports)"
