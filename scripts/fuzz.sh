#!/usr/bin/env bash
# Runs every libFuzzer target for N seconds (default 30) on its seed corpus plus what earlier runs
# found (build/fuzz/corpus/), and prints each target's executions and coverage.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
for seeds in fuzz/corpus/*/; do
    name=$(basename "$seeds")
    work="build/fuzz/corpus/$name"
    mkdir -p "$work"
    log="build/fuzz/$name.log"
    if ! "build/fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "$work" "$seeds" >"$log" 2>&1; then
        echo "FAILED: $name"
        tail -60 "$log"
        exit 1
    fi
    runs=$(grep -m1 -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | sed -E 's/.*cov: ([0-9]+).*/\1/')
    echo "$name: ${runs:-?} executions in ${seconds}s, coverage ${cov:-?} edges"
done
