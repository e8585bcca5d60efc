#!/usr/bin/env bash
# Packs the complete source offered beside the Windows zip (THIRD-PARTY-NOTICES.txt names it): the game's
# source as it was built (the files git tracks, or, in a tree unpacked from this zip, every file but build
# folders and third-party/), and in third-party/ the Debian source package of every library the exe links,
# exactly as built, with Unifont's glyphs and stb_image as compiled in. Unpacked, it builds the same zips
# with no network (tools/cross/debian_source.sh and tools/windows/build.sh take third-party/ first). Run
# bits are kept and every file time is the release day (tools/windows/make_zip.py).
#   tools/windows/source_zip.sh SOURCE_DIR DEPS_SRC_DIR UNIFONT_HEX RELEASE_DATE VERSION OUT.zip
set -euo pipefail
source=$(cd "$1" && pwd -P) deps_src=$2 unifont=$3 day=$4 version=$5
out=$(cd "$(dirname "$6")" && pwd)/$(basename "$6")
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top="$stage/netaporon-$version-source"
mkdir -p "$top"
# The Debian source packages of the libraries netaporon.exe links (tools/cross/windows_deps.sh).
packages="libjpeg-turbo mpg123 libogg libvorbis libsamplerate"

if [ -e "$source/.git" ] && [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$source" ]; then
  (cd "$source" && git ls-files -z | while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done) |
    (cd "$source" && xargs -0 cp -p --parents -t "$top")
else
  (cd "$source" && find . \( -path ./.git -o -path './build*' -o -path ./third-party \) -prune -o -type f -print0 |
    xargs -0 cp -p --parents -t "$top")
fi

versions=""
for package in $packages; do
  dsc=$(ls "$deps_src/${package}"_*.dsc 2>/dev/null | head -n1)
  [ -n "$dsc" ] || { echo "source_zip: no Debian source of $package in $deps_src" >&2; exit 1; }
  mkdir -p "$top/third-party/$package"
  cp "$dsc" "$top/third-party/$package/"
  # The files the .dsc lists (the upstream signature may be missing from the mirror: then it is left out).
  sed -n '/^Files:/,/^[^ ]/p' "$dsc" | awk '/^ / && NF == 3 {print $3}' | while read -r f; do
    if [ -f "$deps_src/$f" ]; then cp "$deps_src/$f" "$top/third-party/$package/"
    elif [[ "$f" != *.asc ]]; then echo "source_zip: $package lacks $f" >&2; exit 1; fi
  done
  versions+=$(printf '\n  %-15s %s' "$package" "$(sed -n 's/^Version: //p' "$dsc")")
done

# What was compiled in from Debian's binary packages: this tree's copy when it has one (a build from an
# unpacked source zip), else the installed package's.
bundled_or_installed() { if [ -f "$source/third-party/$1" ]; then echo "$source/third-party/$1"; else echo "$2"; fi; }
mkdir -p "$top/third-party/unifont" "$top/third-party/stb"
cp "$unifont" "$top/third-party/unifont/unifont_jp.hex"
cp "$(bundled_or_installed unifont/copyright /usr/share/doc/unifont/copyright)" "$top/third-party/unifont/copyright"
cp "$(bundled_or_installed stb/stb_image.h /usr/include/stb/stb_image.h)" "$top/third-party/stb/stb_image.h"
cp "$(bundled_or_installed stb/copyright /usr/share/doc/libstb-dev/copyright)" "$top/third-party/stb/copyright"
chmod 0644 "$top"/third-party/*/*

cat > "$top/third-party/README.txt" <<TEXT
The source of everything netaporon.exe holds besides the game's own code, exactly as it was built.

Debian source packages, one folder each (unpack one by hand with dpkg-source -x --no-check NAME.dsc):${versions}
unifont/  GNU Unifont's Japanese glyphs (unifont_jp.hex), converted into the game's font table by
          tools/fontgen, and Debian's copyright file of the unifont package.
stb/      stb_image.h (from Debian's libstb-dev), the PNG decoder, and its copyright file.

Building from this folder (Debian 12 with the packages of tools/setup.sh linux windows) uses these
copies and fetches nothing: tools/windows/build.sh gives build-windows/netaporon-windows-x64.zip and
this source zip again, byte for byte.
TEXT
python3 "$here/make_zip.py" "$out" "$top" "$day"
echo "$out"
