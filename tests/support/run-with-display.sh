#!/bin/sh
# Runs a command with a private X server (Xvfb) of its own as DISPLAY, and stops it afterwards.
#   run-with-display.sh COMMAND [ARGS...]
set -eu
dir=$(mktemp -d)
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
for i in $(seq 1 100); do
    [ -s "$dir/display" ] && break
    sleep 0.05
done
if [ ! -s "$dir/display" ]; then
    echo "run-with-display.sh: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(cat "$dir/display")"
export BURROW_TEST_DISPLAY="$DISPLAY"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
"$@"
