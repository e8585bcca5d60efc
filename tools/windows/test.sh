#!/usr/bin/env bash
# The Windows part of ./test: the decoders from Debian's sources, the MinGW-w64 build (x86-64) with its
# zip, the tests under Wine (label windows), and an i686 build of the whole game that is only compiled.
# Arguments go to CTest. Prints how long each step took.
#   tools/windows/test.sh [CTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
started=$SECONDS
step() { echo "windows: $1 $((SECONDS - mark)) s"; mark=$SECONDS; }
mark=$SECONDS

tools/setup.sh windows
tools/cross/windows_deps.sh build-windows/deps
step "decoders built in"
mkdir -p build-windows/stb && ln -sfn /usr/include/stb build-windows/stb/stb
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release -DNETAPORON_PLATFORM=windows \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DNETAPORON_DEPS_PREFIX="$root/build-windows/deps" -DNETAPORON_STB_DIR="$root/build-windows/stb" >/dev/null
cmake --build build-windows -j2
step "x86-64 build and zip in"

# 32-bit: every library of the game and the Windows backend compiled (nothing 32-bit can run here; the
# decoders' headers are the 64-bit prefix's, and static libraries are not linked).
cmake -S . -B build-win32 -DCMAKE_BUILD_TYPE=Release -DNETAPORON_PLATFORM=windows \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-i686.cmake" \
  -DNETAPORON_DEPS_PREFIX="$root/build-windows/deps" -DNETAPORON_STB_DIR="$root/build-windows/stb" >/dev/null
cmake --build build-win32 -j2 --target kit_windows game_core kit_headless kit_platform_files
step "i686 compile check in"

status=0
ctest --test-dir build-windows --output-on-failure -j2 "$@" || status=$?
tests/windows/wine.sh build-windows/wine-prefix stop
step "tests under Wine in"
echo "windows: $((SECONDS - started)) s in all"
exit "$status"
