#!/usr/bin/env bash
# Renders docs/main-window.png (the README's screenshot), docs/editor.png (refusing a value),
# docs/welcome.png, docs/tray-icons.png and docs/log.png (the log tab), again with a dark palette (…-dark.png) and in German
# (…-de.png), on a private Xvfb. Needs a dev build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build/dev --target main_window_screenshot
sh tests/support/run-with-display.sh build/dev/testbin/main_window_screenshot docs
sh tests/support/run-with-display.sh build/dev/testbin/main_window_screenshot docs dark
LANGUAGE=de LANG=de_DE.UTF-8 sh tests/support/run-with-display.sh build/dev/testbin/main_window_screenshot docs
echo "wrote docs/{main-window,editor,welcome,tray-icons,log}.png and their -dark and -de versions"
