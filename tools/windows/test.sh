#!/usr/bin/env bash
# The Windows part of ./test: the build (tools/windows/build.sh), an i686 build of the whole game that is
# only compiled, and the tests under Wine (label windows). Arguments go to CTest.
#   tools/windows/test.sh [CTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
started=$SECONDS
tools/windows/build.sh

# 32-bit: every library of the game and the Windows backend compiled (nothing 32-bit can run here; the
# decoders' headers are the 64-bit prefix's, and static libraries are not linked).
mark=$SECONDS
cmake -S . -B build-win32 -DCMAKE_BUILD_TYPE=Release -DNETAPORON_PLATFORM=windows \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-i686.cmake" \
  -DNETAPORON_DEPS_PREFIX="$root/build-windows/deps" -DNETAPORON_STB_DIR="$root/build-windows/stb" >/dev/null
cmake --build build-win32 -j2 --target kit_windows game_core kit_headless kit_platform_files
echo "windows: i686 compile check in $((SECONDS - mark)) s"

mark=$SECONDS
status=0
ctest --test-dir build-windows --output-on-failure -j2 "$@" || status=$?
tests/windows/wine.sh build-windows/wine-prefix stop
tests/windows/wine.sh build-windows/wine-console stop
echo "windows: tests under Wine in $((SECONDS - mark)) s; the Windows part took $((SECONDS - started)) s"
exit "$status"
