#!/usr/bin/env bash
# Builds libogg and libvorbis (with libvorbisfile), static, from Debian's source packages, for a cross
# target, and installs their libraries and headers into PREFIX/lib and PREFIX/include.
#   tools/cross/build_ogg_vorbis.sh PREFIX SRC_DIR HOST [CONFIGURE_WRAPPER MAKE_WRAPPER] [JOBS]
# The wrappers are emscripten's emconfigure and emmake for the web; empty for MinGW (CC names the compiler).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 src=$2 host=$3 configure_with=${4:-} make_with=${5:-} jobs=${6:-2}
ogg_src=$("$here/debian_source.sh" libogg "$src")
vorbis_src=$("$here/debian_source.sh" libvorbis "$src")

build() {  # name source-dir library-folder configure-arguments...
  local name=$1 source=$2 library=$3
  shift 3
  local dir="$src/build-$name-$host"
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && $configure_with "$source/configure" --host="$host" --prefix="$prefix" --disable-shared \
      --enable-static "$@" >"$dir.configure.log" 2>&1) || { tail -n 40 "$dir.configure.log" >&2; exit 1; }
  (cd "$dir" && $make_with make -j"$jobs" -C "$library" >"$dir.build.log" 2>&1 &&
      $make_with make -C "$library" install >>"$dir.build.log" 2>&1 &&
      $make_with make -C include install >>"$dir.build.log" 2>&1) || { tail -n 40 "$dir.build.log" >&2; exit 1; }
}

build ogg "$ogg_src" src
# libvorbis takes libogg from the prefix (not from the build machine's pkg-config); its examples, docs
# and tests are not built.
export OGG_CFLAGS="-I$prefix/include" OGG_LIBS="-L$prefix/lib -logg" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
build vorbis "$vorbis_src" lib --with-ogg="$prefix" --disable-docs --disable-examples --disable-oggtest
# Only the static libraries are wanted; libtool's archives would point the linker at the build folders.
rm -f "$prefix"/lib/*.la
