#!/usr/bin/env bash
# Compiles the shared kit and the game core with the cross compilers (MinGW-w64 x86-64 and i686, and
# Debian's em++), syntax only: proof that the code every platform shares builds everywhere without a
# platform #ifdef. The decoders' headers come from Debian's -dev packages through a folder of links,
# since a cross compiler's sysroot hides /usr/include.
#   compile_shared.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
headers="$work/headers"
rm -rf "$headers" && mkdir -p "$headers"
multiarch=/usr/include/x86_64-linux-gnu
ln -s /usr/include/stb "$headers/stb"
ln -s /usr/include/ogg "$headers/ogg"
ln -s /usr/include/vorbis "$headers/vorbis"
for h in /usr/include/samplerate.h /usr/include/jpeglib.h /usr/include/jmorecfg.h /usr/include/jerror.h "$multiarch/jconfig.h" \
         "$multiarch/mpg123.h" "$multiarch/fmt123.h"; do
  ln -s "$h" "$headers/$(basename "$h")"
done

sources=("$src"/src/kit/*.cpp "$src"/src/kit/decode/*.cpp "$src"/src/game/*.cpp)
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$src/src/kit" -I"$src/src/game" -I"$headers")
failed=0
for compiler in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix em++; do
  if ! command -v "$compiler" >/dev/null; then
    echo "portability: $compiler missing (tools/setup.sh windows web installs it)" >&2
    exit 1
  fi
  extra=()
  # The third-party single-file decoders are compiled as they are written, without our warnings.
  for file in "${sources[@]}"; do
    case "$file" in */third_party_*) extra=(-w) ;; *) extra=() ;; esac
    if ! "$compiler" "${flags[@]}" "${extra[@]}" "$file" 2>"$work/error.txt"; then
      echo "portability: $compiler fails on ${file#"$src"/}:" >&2
      head -n 20 "$work/error.txt" >&2
      failed=1
    fi
  done
  echo "portability: $compiler compiled ${#sources[@]} files"
done
exit "$failed"
