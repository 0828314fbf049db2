#!/bin/sh
# Installs the build into a temporary prefix and checks the layout and the desktop files.
#   check-install.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/burrow libexec/burrow/burrow-askpass libexec/burrow/burrow-helper; do
    [ -x "$prefix/$f" ] || { echo "missing or not executable: $f"; exit 1; }
done
for f in libexec/burrow/burrow-askpass-dialogs.so share/applications/com.kestrelhaven.burrow.desktop share/metainfo/com.kestrelhaven.burrow.metainfo.xml \
         share/icons/hicolor/scalable/apps/com.kestrelhaven.burrow.svg share/man/man1/burrow.1 \
         share/icons/hicolor/scalable/status/burrow-connected-symbolic.svg \
         share/icons/hicolor/scalable/status/burrow-disconnected-symbolic.svg; do
    [ -f "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
# The user unit names the installed program, does not restart while another Burrow runs, and is
# the only copy: none is left in the build tree.
unit=$prefix/lib/systemd/user/burrow.service
grep -qx "ExecStart=$prefix/bin/burrow --headless" "$unit" || { echo "unit: wrong ExecStart"; exit 1; }
grep -qx 'RestartPreventExitStatus=4' "$unit" || { echo "unit: restarts while another Burrow runs"; exit 1; }
! grep -q 'network-online' "$unit" || { echo "unit: a system target in a user unit"; exit 1; }
[ ! -e "$build/src/burrow.service" ] || { echo "a unit in the build tree"; exit 1; }
desktop-file-validate "$prefix/share/applications/com.kestrelhaven.burrow.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/com.kestrelhaven.burrow.metainfo.xml" >/dev/null
# An installed burrow finds its companions beside it, like the build tree.
# No display needed for the options.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/burrow" --version | grep -q 26.12.0
echo "1 passed, 0 failed"
