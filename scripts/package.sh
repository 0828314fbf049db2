#!/usr/bin/env bash
# Builds the Debian package of a build preset (default: release) and prints its path.
#   scripts/package.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:-release}"
bash scripts/install-deps.sh >&2
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target burrow burrow-askpass burrow-askpass-dialogs burrow-helper >&2
build="build/$preset"
(cd "$build" && cpack -G DEB >&2)
ls "$build"/burrow_*.deb
