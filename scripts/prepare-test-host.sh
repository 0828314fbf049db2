#!/usr/bin/env bash
# Prepares this machine for the tests that need real services: the test login that the test sshd
# accepts (password "burrowpass"), sshd's privilege-separation folder, and an unprivileged account
# that runs burrow in process-level tests. Run as root; idempotent.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "prepare-test-host.sh: needs root (skipping: tests that need it will say so)" >&2
    exit 0
fi

mkdir -p /run/sshd && chmod 0755 /run/sshd
if ! id burrowtest >/dev/null 2>&1; then
    useradd -m -s /bin/bash burrowtest
fi
echo 'burrowtest:burrowpass' | chpasswd
if ! id burrowuser >/dev/null 2>&1; then
    useradd -m -s /bin/bash burrowuser
fi
