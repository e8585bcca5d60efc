#!/usr/bin/env bash
# Builds the Windows game in build-windows/: the packages (tools/setup.sh windows), the decoders from
# Debian's sources, then the MinGW-w64 x86-64 build with its zip (build-windows/netaporon-windows-x64.zip)
# and the source zip beside it. In a tree unpacked from that source zip it fetches nothing: the decoders'
# Debian sources, stb_image and Unifont's glyphs come from its third-party/. Prints how long each step took.
#   tools/windows/build.sh [TARGET...]     (no target: everything, the tests' programs included)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
mark=$SECONDS
tools/setup.sh windows
tools/cross/windows_deps.sh build-windows/deps
echo "windows: decoders ready in $((SECONDS - mark)) s"
mark=$SECONDS
# stb_image and Unifont's glyphs: the copies a tree unpacked from the source zip holds, else the packages'.
stb=/usr/include/stb unifont=/usr/share/unifont/unifont_jp.hex
[ ! -f third-party/stb/stb_image.h ] || stb=$root/third-party/stb
[ ! -f third-party/unifont/unifont_jp.hex ] || unifont=$root/third-party/unifont/unifont_jp.hex
mkdir -p build-windows/stb && ln -sfn "$stb" build-windows/stb/stb
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release -DNETAPORON_PLATFORM=windows \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" -DUNIFONT_HEX="$unifont" \
  -DNETAPORON_DEPS_PREFIX="$root/build-windows/deps" -DNETAPORON_STB_DIR="$root/build-windows/stb" >/dev/null
cmake --build build-windows -j2 ${1:+--target "$@"}
echo "windows: x86-64 build and zip in $((SECONDS - mark)) s"
