#!/usr/bin/env bash
# The arm64 part of ./test: the game cross-built for 64-bit ARM Linux and packaged (`./package arm64`, in
# build-arm64/), then its tests (label arm64): the unit tests with the golden visit under qemu-user, and the
# package's checks with one emulated run of the packaged game on a private desktop. Arguments go to CTest.
#   tools/arm64/test.sh [CTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
tools/setup.sh linux package arm64
# The emulated game must show the amd64 game's title: this machine's own headless run draws it.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target headless_shot -j2

mark=$SECONDS
./package arm64 -DNETAPORON_NATIVE_HEADLESS_SHOT="$PWD/build/tools/headless_shot"
cmake --build build-arm64 --target unit_tests -j2
echo "arm64: cross build in $((SECONDS - mark)) s"

mark=$SECONDS
status=0
ctest --test-dir build-arm64 --output-on-failure -j2 -L arm64 "$@" || status=$?
echo "arm64: tests under qemu-user in $((SECONDS - mark)) s; the arm64 part took $((SECONDS - started)) s"
exit "$status"
