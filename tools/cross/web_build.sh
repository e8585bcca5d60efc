#!/usr/bin/env bash
# Builds the web version into BUILD_DIR (default build-web): the decoders from Debian's sources (once), the
# game as WebAssembly with its static site in BUILD_DIR/www, the unit tests for node, and the browser
# test harness (playwright-core at the version tests/web/package-lock.json pins; no browser download).
# In a tree unpacked from the site's source archive the libraries' sources, stb_image and Unifont's glyphs
# come from its third-party/ and nothing is fetched but the test harness (NETAPORON_NO_NPM=1 skips it).
#   tools/cross/web_build.sh [BUILD_DIR]
# Needs the packages of `tools/setup.sh web`.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mkdir -p "${1:-$root/build-web}" && cd "${1:-$root/build-web}" && pwd)
# Debian's emcc runs its JavaScript optimiser with node, which finds acorn only through this path.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

"$root/tools/cross/web_deps.sh" "$build/deps"
# em++'s sysroot hides /usr/include: the stb headers are reached through a folder of their own. stb_image
# and Unifont's glyphs: the copies a tree unpacked from the site's source archive holds, else the packages'.
stb=/usr/include/stb unifont=/usr/share/unifont/unifont_jp.hex
[ ! -f "$root/third-party/stb/stb_image.h" ] || stb=$root/third-party/stb
[ ! -f "$root/third-party/unifont/unifont_jp.hex" ] || unifont=$root/third-party/unifont/unifont_jp.hex
mkdir -p "$build/stb"
ln -sfn "$stb" "$build/stb/stb"

if [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNETAPORON_PLATFORM=web \
    -DNETAPORON_DEPS_PREFIX="$build/deps" -DNETAPORON_STB_DIR="$build/stb" -DUNIFONT_HEX="$unifont" >/dev/null
fi
cmake --build "$build" -j2

# The browser harness, reinstalled only when the lockfile changes.
[ -z "${NETAPORON_NO_NPM:-}" ] || exit 0
command -v npm >/dev/null || "$root/tools/setup.sh" npm
npm_dir="$build/npm"
if ! cmp -s "$root/tests/web/package-lock.json" "$npm_dir/package-lock.json" 2>/dev/null ||
   [ ! -d "$npm_dir/node_modules/playwright-core" ]; then
  mkdir -p "$npm_dir"
  cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
