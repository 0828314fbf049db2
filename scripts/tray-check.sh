#!/usr/bin/env bash
# The tray icon on a legacy X11 tray (XEmbed): Xvfb with trayer as the tray host, burrow in tray
# mode on a seeded settings file; a left click on the icon must open the status menu, which is
# then photographed into docs/tray-menu.png (or the path given).
#   scripts/tray-check.sh [SCREENSHOT.png]
# Needs root, the user burrowuser (scripts/prepare-test-host.sh), a built dev preset
# (scripts/test.sh builds both) and xdotool, trayer, imagemagick (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
shot=$(realpath -m "${1:-docs/tray-menu.png}")
[ -x build/dev/bin/burrow ] || { echo "tray-check.sh: build the dev preset first" >&2; exit 1; }

exec tests/support/run-with-display.sh bash -s "$root" "$shot" <<'INNER'
set -euo pipefail
root=$1
shot=$2
home=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -p "$home/.config/burrow"
cat >"$home/.config/burrow/settings.json" <<JSON
{"current_version": "26.12.0", "DoNotShowAlertTips": true, "icon_mode": 1,
 "tunnels": [{"tunnel_id": "0F8C0000-0000-4000-8000-0000000000AA", "tunnel_name": "database",
   "ssh_host": "127.0.0.1", "ssh_user": "me", "ssh_port": 22, "auth_method": 0,
   "forwardings": [{"type": 0, "port": 15432, "host": "127.0.0.1", "hostport": 5432, "enabled": true}]}]}
JSON

# A tray host at the top of the screen, on a dark panel.
trayer --edge top --align right --widthtype request --height 32 --tint 0x303030 --transparent true --alpha 0 &
for i in $(seq 1 50); do xdotool search --class trayer >/dev/null 2>&1 && break; sleep 0.1; done

# No session bus: Qt uses the X11 tray protocol, as on desktops without StatusNotifierItem.
# As an ordinary user: run as root, burrow would first warn about the keyring.
chown -R burrowuser "$home"
env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
    XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=xcb \
    setpriv --reuid burrowuser --regid burrowuser --init-groups "$root/build/dev/bin/burrow" &
burrow=$!

# The icon is docked when trayer's panel grows beyond its empty width.
panel=""
for i in $(seq 1 100); do
    panel=$(xdotool search --name '^panel$' 2>/dev/null | head -1 || true)
    if [ -n "$panel" ]; then
        eval "$(xdotool getwindowgeometry --shell "$panel")"
        [ "$WIDTH" -gt 8 ] && break
    fi
    sleep 0.1
done
echo "tray panel at ${X:-?},${Y:-?} size ${WIDTH:-?}x${HEIGHT:-?}"
[ -n "$panel" ] && [ "$WIDTH" -gt 8 ] || { echo "FAIL: nothing docked in the tray"; exit 1; }

# Left click on the icon (the middle of the panel) opens the status menu.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
# The menu: a window of burrow's next to the panel, other than the docked icon itself.
menu=""
for i in $(seq 1 50); do
    for w in $(xdotool search --onlyvisible --class burrow 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q OVERRIDE && continue
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$Y" -lt 100 ] && menu=$w
    done
    [ -n "$menu" ] && break
    sleep 0.1
done
[ -n "$menu" ] || { echo "FAIL: a left click on the tray icon opened no menu"; xwininfo -root -tree | grep -v "has no name" | head -20; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$menu")"
echo "status menu open at ${X},${Y} size ${WIDTH}x${HEIGHT}"
sleep 0.3
mkdir -p "$(dirname "$shot")"
import -window root -crop 480x320+800+0 +repage "$shot"
echo "screenshot: $shot"
kill "$burrow"
wait "$burrow" || true
echo "tray check passed"
INNER
