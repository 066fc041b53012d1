#!/usr/bin/env bash
# Fails unless the shared library's dynamic symbol table defines exactly the two exported
# functions. Usage: check_exports.sh LIBRARY
set -euo pipefail
lib=$1
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
expected=$(printf '%s\n' CreateSecureDataStorageHandle ReleaseSecureDataStorageHandle | sort)
if [ "$actual" != "$expected" ]; then
  echo "unexpected export table of $lib:"
  echo "$actual"
  exit 1
fi
echo "exports: $(echo $actual)"
