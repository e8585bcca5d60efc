#!/usr/bin/env bash
# Rewrites the golden frames from the scripted headless visit. Look at each picture before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target unit_tests >/dev/null
NETAPORON_UPDATE_GOLDEN=1 "$build"/tests/unit_tests --gtest_filter='Golden.*' --gtest_brief=1
git status --short tests/golden
