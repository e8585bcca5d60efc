#!/usr/bin/env bash
# Regenerates the README's screenshots from the headless backend with the real assets:
# the title, a busy visit, closing time and the bill of one scripted visit.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target headless_shot stage_assets >/dev/null
out=docs/screenshots
mkdir -p "$out"
"$build"/tools/headless_shot --visit "$build"/game "$out"/frame- 0 3500 3700 3903
mv "$out"/frame-0.png "$out"/title.png
mv "$out"/frame-3500.png "$out"/visit.png
mv "$out"/frame-3700.png "$out"/closing.png
mv "$out"/frame-3903.png "$out"/bill.png
echo "screenshots written to $out"
