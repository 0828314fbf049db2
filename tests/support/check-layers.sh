#!/bin/sh
# The layer check passes on the tree as it is, and fails the build for a lower layer that includes
# a higher one (planted in a copy of the sources).
#   check-layers.sh SOURCE_DIR CHECK_SCRIPT
set -eu
src=$1
check=$2
cmake -DSOURCE_DIR="$src" -P "$check"
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$src"/. "$copy"
printf '#pragma once\n#include "app/MainWindow.h"\n' > "$copy/model/Planted.h"
if out=$(cmake -DSOURCE_DIR="$copy" -P "$check" 2>&1); then
    echo "the model including the app passed the check" >&2
    exit 1
fi
case $out in
*"model/Planted.h (model) includes app"*) ;;
*) echo "the check failed without naming the planted include: $out" >&2; exit 1 ;;
esac
# Two programs side by side: the askpass program may not include the application either.
rm "$copy/model/Planted.h"
printf '#include "app/Alerts.h"\n' > "$copy/askpass/Planted.cpp"
if cmake -DSOURCE_DIR="$copy" -P "$check" >/dev/null 2>&1; then
    echo "burrow-askpass including the app passed the check" >&2
    exit 1
fi
echo "layers kept; a planted include up or across is refused"
