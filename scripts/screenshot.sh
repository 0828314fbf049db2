#!/usr/bin/env bash
# Renders docs/main-window.png (the README's screenshot) and docs/editor.png, and both again with a
# dark palette (…-dark.png), on a private Xvfb. Needs a dev build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build/dev --target main_window_screenshot
sh tests/support/run-with-display.sh build/dev/testbin/main_window_screenshot docs
sh tests/support/run-with-display.sh build/dev/testbin/main_window_screenshot docs dark
echo "wrote docs/main-window.png, docs/editor.png and their -dark.png versions"
