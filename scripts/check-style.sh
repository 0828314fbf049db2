#!/usr/bin/env bash
# The code's guard rails: every C++ file as clang-format writes it, and no misspelt word in the
# code, texts or docs (codespell, with the words in .codespellrc left alone).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "check-style: run clang-format -i on the files above" >&2
    exit 1
fi
codespell src tests docs README.md bench tools fuzz scripts cmake data .ci
echo "check-style: ${#sources[@]} C++ files formatted, no misspellings"
