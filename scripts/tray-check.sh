#!/usr/bin/env bash
# The tray icon on both kinds of tray, each under its own Xvfb, with burrow in tray mode on a
# seeded settings file, run as an ordinary user:
#   xembed  the legacy X11 tray protocol, hosted by trayer, with no D-Bus session (so Qt docks an
#           X11 icon);
#   sni     StatusNotifierItem over a private D-Bus session, hosted by gtk-sni-tray-standalone
#           with its own StatusNotifierWatcher (as on KDE, GNOME with AppIndicator, XFCE).
# In each, a left click on the icon must open the status menu, which is then photographed.
#   scripts/tray-check.sh [FOLDER]      screenshots tray-menu-xembed.png (a light panel),
#                                       tray-menu-xembed-dark.png (a dark one) and tray-menu-sni.png
# Needs root, the user burrowuser (scripts/prepare-test-host.sh), a built dev preset (scripts/test.sh
# builds both) and the packages of scripts/install-deps.sh (trayer, gtk-sni-tray, xdotool ...).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
folder=$(realpath -m "${1:-docs}")
[ -x build/dev/bin/burrow ] || { echo "tray-check.sh: build the dev preset first" >&2; exit 1; }
mkdir -p "$folder"

check() {
    local protocol=$1 tint=${2:-0xd0d0d0} name=${3:-$1}
    tests/support/run-with-display.sh bash -s "$root" "$folder/tray-menu-$name.png" "$protocol" "$tint" <<'INNER'
set -euo pipefail
root=$1
shot=$2
protocol=$3
tint=$4
home=$(mktemp -d)
# burrow quits on SIGTERM; its session (trayer, the SNI host, dbus-run-session and its bus) ends with it.
finish() {
    [ -s "$home/burrow.pid" ] && kill "$(cat "$home/burrow.pid")" 2>/dev/null || true
    for i in $(seq 1 50); do [ -z "$(jobs -pr)" ] && break; sleep 0.1; done
    kill $(jobs -pr) 2>/dev/null || true
    rm -rf "$home"
}
trap finish EXIT
mkdir -p "$home/.config/burrow" "$home/run"
chmod 0700 "$home/run"
cat >"$home/.config/burrow/settings.json" <<JSON
{"current_version": "26.12.0", "DoNotShowAlertTips": true, "icon_mode": 1,
 "tunnels": [{"tunnel_id": "0F8C0000-0000-4000-8000-0000000000AA", "tunnel_name": "database",
   "ssh_host": "127.0.0.1", "ssh_user": "me", "ssh_port": 22, "auth_method": 0,
   "forwardings": [{"type": 0, "port": 15432, "host": "127.0.0.1", "hostport": 5432, "enabled": true}]}]}
JSON
# As an ordinary user: run as root, burrow would first warn about the keyring.
chown -R burrowuser "$home"

# Everything on the desktop side runs as that user, in the same environment.
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
       XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb
desktop="
    set -eu
    if [ $protocol = sni ]; then
        gtk-sni-tray-standalone --watcher --top --end --size 32 --color '#d0d0d0' >/dev/null 2>&1 &
        for i in \$(seq 1 100); do
            dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
                string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true && break
            sleep 0.1
        done
    else
        trayer --edge top --align right --widthtype request --height 32 --tint $tint --transparent true \
            --alpha 0 >/dev/null 2>&1 &
        sleep 1
    fi
    echo \$\$ >$home/burrow.pid
    exec $root/build/dev/bin/burrow
"
if [ "$protocol" = sni ]; then
    setpriv --reuid burrowuser --regid burrowuser --init-groups \
        dbus-run-session --config-file="$root/tests/support/test-session-bus.conf" -- sh -c "$desktop" &
else
    setpriv --reuid burrowuser --regid burrowuser --init-groups env -u DBUS_SESSION_BUS_ADDRESS sh -c "$desktop" &
fi

# The tray shows the icon at its right end; a left click there must open the status menu, a
# window of burrow's just below the tray.
menu=""
for i in $(seq 1 100); do
    xdotool mousemove 1262 16 click 1 2>/dev/null || true
    sleep 0.2
    for w in $(xdotool search --onlyvisible --class burrow 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q OVERRIDE && continue
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$Y" -lt 100 ] && [ "$HEIGHT" -gt 60 ] && menu=$w
    done
    [ -n "$menu" ] && break
done
[ -n "$menu" ] || { echo "FAIL ($protocol): a left click on the tray icon opened no menu"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$menu")"
echo "$protocol: status menu open at ${X},${Y} size ${WIDTH}x${HEIGHT}"
sleep 0.3
import -window root -crop 480x200+800+0 +repage "$shot"
echo "$protocol: screenshot $shot"
INNER
}

check xembed
check xembed 0x1f1f1f xembed-dark
check sni
echo "tray check passed"
