#!/usr/bin/env bash
# The Windows part of ./bench: builds (tools/windows/build.sh), then measures the game under Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/windows/build.sh >/dev/null
python3 benchmarks/windows/windows_bench.py --build-dir build-windows
# Sound heard in real time with seven minutes of music: latency, dropouts quiet and under load, memory.
python3 benchmarks/windows/sound_bench.py --build-dir build-windows
tests/windows/wine.sh build-windows/wine-prefix stop
