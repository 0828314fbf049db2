#!/usr/bin/env bash
# Installs what is missing to build and run Burrow, builds its programs (release, no tests) and
# starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/bin/burrow "$@"
