#!/bin/sh
# Runs a test program inside a private D-Bus session with a fresh, unlocked GNOME Keyring
# (Secret Service only), in a temporary home. The keyring runs without a display, so it never
# prompts; the program keeps one only when run-with-display.sh gave it.
#   run-with-keyring.sh [--no-keyring] PROGRAM [ARGS...]
# --no-keyring: the same session with no Secret Service at all (nothing can be activated).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
keyring=yes
if [ "${1:-}" = "--no-keyring" ]; then
    keyring=no
    shift
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
export XDG_RUNTIME_DIR="$dir/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
# Keep the display only when a test brought its own (run-with-display.sh).
[ -n "${BURROW_TEST_DISPLAY:-}" ] || unset DISPLAY
export BURROW_TEST_KEYRING="$keyring"

# The session has no service directories: only what is started here answers.
exec_in_session='
    if [ "$BURROW_TEST_KEYRING" = yes ]; then
        printf burrow-test | env -u DISPLAY gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
        daemon=$!
        trap "kill $daemon 2>/dev/null" EXIT
        for i in $(seq 1 100); do
            dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
            sleep 0.05
        done
    fi
    "$@"
'
dbus-run-session --config-file="$here/test-session-bus.conf" -- sh -c "$exec_in_session" session "$@"
