#!/usr/bin/env bash
# Installs the Debian 12 packages that building Burrow, running it and running every test need.
#   install-deps.sh        everything (build, run, every test)
#   install-deps.sh run    only what building and running Burrow need (scripts/run.sh)
# Idempotent: packages already present are skipped, so a second run costs a dpkg query.
set -euo pipefail

run_packages=(
    # build
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev libqt6svg6 qt6-tools-dev qt6-l10n-tools
    libssl-dev libsecret-1-dev libglib2.0-dev
    # run time: ssh, its key tool and the proxy relay; Qt's platform plugins
    openssh-client connect-proxy
    qt6-qpa-plugins libxcb-cursor0 fonts-dejavu-core
)

test_packages=(
    git googletest libgtest-dev libgmock-dev libbenchmark-dev
    # tests: a real sshd, a real Secret Service in a private D-Bus session, real windows
    openssh-server gnome-keyring libsecret-tools dbus-daemon dbus-bin
    xvfb xdotool xauth procps iproute2 util-linux
    # a window manager for the process-level window tests, and a server unlike OpenSSH
    openbox dropbear-bin
    # a Wayland compositor with a seat (sway's headless backend), its virtual keyboard, Qt's plugin
    sway wtype qt6-wayland
    # real bash completion for the completion script
    bash-completion
    # logind and the notification daemon, mocked on a private bus
    python3-dbusmock
    # a hostile SSH server that records every answer it is sent
    python3-paramiko
    # the benchmark's peer for reconnecting after a network change
    autossh
    # validators of the installed desktop files, the package's dependency scan, a tray host for
    # the tray check, Qt's own German texts; clang for the fuzzers
    desktop-file-utils appstream dpkg-dev trayer haskell-gtk-sni-tray-utils x11-utils imagemagick
    qt6-translations-l10n
    clang-14 libclang-rt-14-dev
    # the style check: the formatter and the spell check
    clang-format codespell
)

packages=("${run_packages[@]}")
if [ "${1:-}" != run ]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
