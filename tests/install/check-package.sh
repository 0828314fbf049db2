#!/usr/bin/env bash
# Installs the Debian package with apt, runs the installed burrow on a seeded settings file against
# the test sshd (it must connect), then removes the package. Root only: CI runs it.
#   check-package.sh PACKAGE.deb BUILD_DIR
set -euo pipefail
package=$(realpath "$1")
build=$2

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$package"
trap 'apt-get remove -y -q burrow >/dev/null' EXIT

for f in /usr/bin/burrow /usr/libexec/burrow/burrow-askpass /usr/libexec/burrow/burrow-helper; do
    [ -x "$f" ] || { echo "the package lacks $f"; exit 1; }
done
for f in /usr/lib/systemd/user/burrow.service /usr/share/bash-completion/completions/burrow; do
    [ -f "$f" ] || { echo "the package lacks $f"; exit 1; }
done
grep -qx 'ExecStart=/usr/bin/burrow --headless' /usr/lib/systemd/user/burrow.service ||
    { echo "the unit does not start /usr/bin/burrow --headless"; exit 1; }
# (systemd-analyze would want a user manager, which a container has not.)
grep -qx 'WantedBy=default.target' /usr/lib/systemd/user/burrow.service ||
    { echo "the unit is not wanted by default.target"; exit 1; }
bash -n /usr/share/bash-completion/completions/burrow
dpkg-query -W -f='${Depends}\n' burrow
/usr/bin/burrow --version

# The process tests, with the installed program in place of the build's.
BURROW_PROGRAM=/usr/bin/burrow "$build/testbin/test_app_process" \
    --gtest_filter='AppProcess.ConnectsByItselfAndEndsCleanlyOnSigterm:AppProcess.SigkillLeavesNoSshBehind:AppProcess.HeadlessBurrowIsDrivenFromTheCommandLine'

apt-get remove -y -q burrow >/dev/null
trap - EXIT
[ ! -e /usr/bin/burrow ] || { echo "burrow is still installed after removal"; exit 1; }
echo "package installed, connected and removed"
