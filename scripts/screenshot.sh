#!/usr/bin/env bash
# Renders docs/main-window.png (the README's screenshot) on a private Xvfb. Needs a dev build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build/dev --target main_window_screenshot
sh tests/support/run-with-display.sh build/dev/testbin/main_window_screenshot docs/main-window.png
echo "wrote docs/main-window.png"
