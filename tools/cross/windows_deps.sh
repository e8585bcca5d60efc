#!/usr/bin/env bash
# Builds the libraries the Windows build links (libjpeg-turbo's jpeg library, libmpg123, libogg and
# libvorbis, and libsamplerate for the mixer's resampling), static, for MinGW-w64, from Debian's source packages, into one prefix with include/ and lib/.
#   tools/cross/windows_deps.sh PREFIX [HOST]      (HOST: x86_64-w64-mingw32, the default, or i686-w64-mingw32)
# The paths of the prefix and of the unpacked sources are rewritten in what the compiler writes (deps/ and
# deps-src/), so the libraries, and the game linked with them, hold no folder of the building machine
# and are the same wherever they are built. A prefix that already holds every library, built with the
# flags recorded in its stamp, is kept as it is; one built otherwise is built again (sources are kept).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
host=${2:-x86_64-w64-mingw32}
jobs=${NETAPORON_JOBS:-2}
src="$prefix/src"
# GCC tries the last matching map first: the sources' folder lies inside the prefix.
flags="-O2 -ffile-prefix-map=$prefix=deps -ffile-prefix-map=$src=deps-src"
stamp="$prefix/build-flags"
# What the prefix holds is part of its stamp: a prefix from before a library was added is built afresh.
libraries="jpeg mpg123 ogg vorbis samplerate"
if [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/lib/libmpg123.a" ] && [ -f "$prefix/lib/libvorbisfile.a" ] &&
   [ -f "$prefix/lib/libsamplerate.a" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$host $flags $libraries" ]; then
  echo "windows_deps: $prefix is complete"; exit 0
fi
rm -rf "$prefix/lib" "$prefix/include" "$prefix/share" "$stamp" "$src"/*-build-* "$src"/build-*
mkdir -p "$src" "$prefix/include" "$prefix/lib"
started=$SECONDS

# libjpeg-turbo: the plain C codec (no SIMD, so no assembler), static, no tools.
jpeg_src=$("$here/debian_source.sh" libjpeg-turbo "$src")
cat > "$src/toolchain-$host.cmake" <<CMAKE
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${host%%-*})
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_C_FLAGS_INIT "$flags")
CMAKE
cmake -S "$jpeg_src" -B "$src/jpeg-build-$host" -DCMAKE_TOOLCHAIN_FILE="$src/toolchain-$host.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DWITH_SIMD=0 -DENABLE_SHARED=0 \
  -DENABLE_STATIC=1 -DWITH_TURBOJPEG=0 -DWITH_JAVA=0 -DREQUIRE_SIMD=0 >/dev/null
cmake --build "$src/jpeg-build-$host" -j"$jobs" --target jpeg-static >/dev/null
cp "$src/jpeg-build-$host/libjpeg.a" "$prefix/lib/libjpeg.a"
cp "$jpeg_src"/jpeglib.h "$jpeg_src"/jmorecfg.h "$jpeg_src"/jerror.h "$src/jpeg-build-$host"/jconfig.h \
  "$prefix/include/"
echo "windows_deps: libjpeg $((SECONDS - started)) s" >&2

# libmpg123 only: its own make target, no player, no output or resampling libraries.
mark=$SECONDS
mpg_src=$("$here/debian_source.sh" mpg123 "$src")
mpg_build="$src/mpg123-build-$host"
mkdir -p "$mpg_build"
(cd "$mpg_build" &&
  CC=$host-gcc-posix CFLAGS="$flags" "$mpg_src/configure" --host="$host" --prefix="$prefix" --enable-static --disable-shared \
    --with-audio=dummy --disable-modules >/dev/null &&
  make -j"$jobs" src/libmpg123/libmpg123.la >/dev/null)
cp "$mpg_build/src/libmpg123/.libs/libmpg123.a" "$prefix/lib/"
cp "$mpg_build/src/libmpg123/mpg123.h" "$mpg_src/src/libmpg123/fmt123.h" "$prefix/include/"
echo "windows_deps: libmpg123 $((SECONDS - mark)) s, total $((SECONDS - started)) s" >&2

# libogg and libvorbis (with libvorbisfile).
mark=$SECONDS
CC=$host-gcc-posix CFLAGS="$flags" "$here/build_ogg_vorbis.sh" "$prefix" "$src" "$host" "" "" "$jobs"
echo "windows_deps: libogg and libvorbis $((SECONDS - mark)) s" >&2

# libsamplerate: the library alone (no examples, tests or libsndfile; nothing of it is installed but the
# archive and its header).
mark=$SECONDS
samplerate_src=$("$here/debian_source.sh" libsamplerate "$src")
cmake -S "$samplerate_src" -B "$src/samplerate-build-$host" -DCMAKE_TOOLCHAIN_FILE="$src/toolchain-$host.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DLIBSAMPLERATE_EXAMPLES=OFF \
  -DLIBSAMPLERATE_INSTALL=OFF >/dev/null
cmake --build "$src/samplerate-build-$host" -j"$jobs" --target samplerate >/dev/null
cp "$src/samplerate-build-$host/src/libsamplerate.a" "$prefix/lib/"
cp "$samplerate_src/include/samplerate.h" "$prefix/include/"
echo "windows_deps: libsamplerate $((SECONDS - mark)) s" >&2
echo "$host $flags $libraries" > "$stamp"
