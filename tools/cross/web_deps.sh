#!/usr/bin/env bash
# Builds the shared kit's decoders for WebAssembly from Debian's source packages, with Debian's emscripten:
# libjpeg-turbo (static libjpeg, no SIMD: there is none in wasm), libmpg123 (generic floating-point
# decoder, library only), libogg and libvorbis, and libsamplerate (the mixer's resampling). Installs into PREFIX/include and PREFIX/lib; a prefix already complete is kept.
#   tools/cross/web_deps.sh PREFIX
# Prints "web_deps: ... s" timings on stderr, so the first build's cost can be read from the log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Debian's emcc runs its JavaScript optimiser with node, which finds acorn only through this path.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
if [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/lib/libmpg123.a" ] && [ -f "$prefix/include/mpg123.h" ] &&
   [ -f "$prefix/lib/libvorbisfile.a" ] && [ -f "$prefix/lib/libsamplerate.a" ] && [ -f "$prefix/include/samplerate.h" ]; then
  exit 0
fi
src="$prefix/src"
jobs=${WEB_DEPS_JOBS:-2}
mkdir -p "$src" "$prefix/include" "$prefix/lib"
start=$SECONDS

if [ ! -f "$prefix/lib/libjpeg.a" ] || [ ! -f "$prefix/lib/libmpg123.a" ]; then
jpeg_src=$("$here/debian_source.sh" libjpeg-turbo "$src")
mpg123_src=$("$here/debian_source.sh" mpg123 "$src")
echo "web_deps: sources unpacked in $((SECONDS - start)) s" >&2

# libjpeg-turbo: only the static library target; the command-line tools are of no use in a page.
# CMake's type-size probe misreads emscripten's objects (size_t comes out as 9 bytes): give wasm32's sizes.
step=$SECONDS
jpeg_build="$src/build-jpeg"
emcmake cmake -S "$jpeg_src" -B "$jpeg_build" -DCMAKE_BUILD_TYPE=Release -DWITH_SIMD=0 -DENABLE_SHARED=0 \
  -DENABLE_STATIC=1 -DWITH_TURBOJPEG=0 -DWITH_JAVA=0 \
  -DHAVE_SIZE_T=1 -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=1 -DUNSIGNED_LONG=4 >"$src/jpeg-configure.log" 2>&1 ||
  { cat "$src/jpeg-configure.log" >&2; exit 1; }
cmake --build "$jpeg_build" --target jpeg-static -j"$jobs" >"$src/jpeg-build.log" 2>&1 ||
  { tail -n 40 "$src/jpeg-build.log" >&2; exit 1; }
cp "$jpeg_build/libjpeg.a" "$prefix/lib/"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$jpeg_build/jconfig.h" "$prefix/include/"
echo "web_deps: libjpeg-turbo built in $((SECONDS - step)) s" >&2

# mpg123: the library alone (its programs need audio outputs a page does not have), generic C decoder
# with float synthesis. Its config.sub predates emscripten's name, so the host is given as wasm32 Linux.
step=$SECONDS
mpg123_build="$src/build-mpg123"
rm -rf "$mpg123_build" && mkdir -p "$mpg123_build"
(cd "$mpg123_build" &&
  CFLAGS=-O2 emconfigure "$mpg123_src/configure" --host=wasm32-unknown-linux --disable-shared --enable-static \
    --with-cpu=generic_fpu --disable-modules --disable-network --disable-ipv6 --with-audio=dummy \
    --with-default-audio=dummy --disable-largefile >"$src/mpg123-configure.log" 2>&1) ||
  { tail -n 40 "$src/mpg123-configure.log" >&2; exit 1; }
(cd "$mpg123_build" && emmake make -j"$jobs" src/libmpg123/libmpg123.la >"$src/mpg123-build.log" 2>&1) ||
  { tail -n 40 "$src/mpg123-build.log" >&2; exit 1; }
cp "$mpg123_build/src/libmpg123/.libs/libmpg123.a" "$prefix/lib/"
cp "$mpg123_build/src/libmpg123/mpg123.h" "$mpg123_src/src/libmpg123/fmt123.h" "$prefix/include/"
echo "web_deps: mpg123 built in $((SECONDS - step)) s" >&2
fi

# libogg, then libvorbis (with libvorbisfile) on top of it: the libraries alone.
if [ ! -f "$prefix/lib/libvorbisfile.a" ]; then
step=$SECONDS
"$here/build_ogg_vorbis.sh" "$prefix" "$src" wasm32-unknown-linux emconfigure emmake "$jobs"
echo "web_deps: libogg and libvorbis built in $((SECONDS - step)) s" >&2
fi

# libsamplerate: the library alone (no examples, tests or libsndfile).
step=$SECONDS
samplerate_src=$("$here/debian_source.sh" libsamplerate "$src")
samplerate_build="$src/build-samplerate"
emcmake cmake -S "$samplerate_src" -B "$samplerate_build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_TESTING=OFF -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=OFF >"$src/samplerate-configure.log" 2>&1 ||
  { cat "$src/samplerate-configure.log" >&2; exit 1; }
cmake --build "$samplerate_build" --target samplerate -j"$jobs" >"$src/samplerate-build.log" 2>&1 ||
  { tail -n 40 "$src/samplerate-build.log" >&2; exit 1; }
cp "$samplerate_build/src/libsamplerate.a" "$prefix/lib/"
cp "$samplerate_src/include/samplerate.h" "$prefix/include/"
echo "web_deps: libsamplerate built in $((SECONDS - step)) s" >&2
echo "web_deps: total $((SECONDS - start)) s" >&2
