#!/usr/bin/env bash
# The main job, from a fresh Debian 12 machine: installs what is missing and builds the
# release configuration of everything.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
