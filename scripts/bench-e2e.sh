#!/usr/bin/env bash
# Builds the benchmark preset and runs the end-to-end comparison against plain ssh on a loopback
# sshd, inside a private keyring session. Needs root (sshd, and burrow run as the test user).
#   scripts/bench-e2e.sh [--runs N] [--tunnels N] [--many-runs N] [--connected N] [--idle-seconds S] [--only SECTION]
# Sections: one, password, many, outage, askpass, network, ondemand, startup, cli, idle. Figures go to standard output.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "bench-e2e.sh: run as root (it starts sshd and runs burrow as the test user)" >&2
    exit 1
fi
bash scripts/install-deps.sh
bash scripts/prepare-test-host.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target burrow_e2e_bench burrow_bench >/dev/null
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
     "$(. /etc/os-release && echo "$PRETTY_NAME"), $(ssh -V 2>&1), load $(cut -d' ' -f1-3 /proc/loadavg)"
exec tests/support/run-with-keyring.sh build/bench/bench/burrow_e2e_bench "$@"
