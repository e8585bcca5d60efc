#!/usr/bin/env bash
# Builds the Windows game in build-windows/: the packages (tools/setup.sh windows), the decoders from
# Debian's sources, then the MinGW-w64 x86-64 build with its zip (build-windows/netaporon-windows-x64.zip)
# and the source zip beside it. Prints how long each step took.
#   tools/windows/build.sh [TARGET...]     (no target: everything, the tests' programs included)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
mark=$SECONDS
tools/setup.sh windows
tools/cross/windows_deps.sh build-windows/deps
echo "windows: decoders ready in $((SECONDS - mark)) s"
mark=$SECONDS
mkdir -p build-windows/stb && ln -sfn /usr/include/stb build-windows/stb/stb
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release -DNETAPORON_PLATFORM=windows \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DNETAPORON_DEPS_PREFIX="$root/build-windows/deps" -DNETAPORON_STB_DIR="$root/build-windows/stb" >/dev/null
cmake --build build-windows -j2 ${1:+--target "$@"}
echo "windows: x86-64 build and zip in $((SECONDS - mark)) s"
