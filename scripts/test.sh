#!/usr/bin/env bash
# Installs what is missing, builds Burrow and runs every test.
#   scripts/test.sh            the dev build (warnings as errors)
#   scripts/test.sh asan       the AddressSanitizer + UndefinedBehaviorSanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:-dev}"
bash scripts/install-deps.sh
bash scripts/prepare-test-host.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# A test program that fails is run once more; ctest's summary still lists it, so a flaky one shows.
# (Seen: under -j2, a window of burrow-askpass on the test's Xvfb about once in ten runs never
# appears, the X server not answering for seconds.)
ctest --preset "$preset" --output-on-failure -j "$(nproc)" --repeat until-pass:2
