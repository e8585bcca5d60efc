#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt for the Windows zip: the game's own licence, then, for every library and
# font netaporon.exe holds, its name, the version built and its licence text, taken from the Debian source
# trees the decoders were built from and from the copyright files of the packages the rest came from.
# Ends with the full GNU licence texts those refer to. Names the source archive offered beside the zip.
#   tools/windows/notices.sh DEPS_SRC_DIR LICENSE SOURCE_ZIP_NAME OUT
# Fails (and writes nothing) when any licence text is missing.
set -euo pipefail
deps_src=$1 license=$2 source_zip=$3 out=$4
tmp="$out.tmp"
trap 'rm -f "$tmp"' EXIT

tree() {  # The unpacked Debian source folder of PACKAGE.
  local found
  found=$(find "$deps_src" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | sort | head -n1)
  [ -n "$found" ] || { echo "notices: no source of $1 in $deps_src" >&2; exit 1; }
  echo "$found"
}
debian_version() {  # The Debian source version of PACKAGE, from its .dsc.
  sed -n 's/^Version: //p' "$(ls "$deps_src/$1"_*.dsc | head -n1)"
}
package_version() { dpkg-query -W -f='${Version}' "$1"; }
rule() { printf '%s\n' "========================================================================"; }
section() {  # TITLE DESCRIPTION FILE...
  local title=$1 description=$2
  shift 2
  rule
  printf '%s\n' "$title"
  rule
  printf '%s\n\n' "$description"
  for file in "$@"; do
    [ -s "$file" ] || { echo "notices: missing licence text $file" >&2; exit 1; }
    printf -- '--- %s ---\n\n' "$(basename "$file")"
    cat "$file"
    printf '\n'
  done
}

jpeg=$(tree libjpeg-turbo) mpg123=$(tree mpg123) ogg=$(tree libogg) vorbis=$(tree libvorbis)
samplerate=$(tree libsamplerate)
gcc_copyright=/usr/share/doc/gcc-mingw-w64-base/copyright
gcc_part="$tmp.gcc"
trap 'rm -f "$tmp" "$gcc_part"' EXIT
# From the GCC copyright file: which runtime libraries carry the runtime library exception, and the
# exception itself.
awk '/^The following runtime libraries are licensed/ {on = 1} /^libquadmath\// {on = 0} on' "$gcc_copyright" > "$gcc_part"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$gcc_part" || { echo "notices: no runtime exception in $gcc_copyright" >&2; exit 1; }

{
  cat <<TEXT
ネタポロン (Windows x64) — third-party notices / 第三者のライセンス表示

netaporon.exe is the game's own work under the MIT licence (below), statically linked with the libraries
and the font listed after it, each under its own licence. The source of the game and the source of
libmpg123 as built (LGPL-2.1; you may relink the game with a changed libmpg123 from these sources),
together with Unifont's glyphs, are offered in the archive
  ${source_zip}
published beside this zip.

netaporon.exe はこのゲーム自身の作品 (MIT ライセンス) に、以下のライブラリとフォントを静的に
リンクしたものです。ゲームのソースと、使用した libmpg123 のソース (LGPL-2.1) は、この zip と
いっしょに公開している ${source_zip} にあります。

Contents: the game (MIT); libmpg123 (LGPL-2.1); libjpeg-turbo (IJG, BSD-3-Clause, zlib); libogg and
libvorbis (BSD-3-Clause); libsamplerate (BSD-2-Clause); stb_image (MIT or public domain); GNU Unifont
(GPL-2+); the MinGW-w64 runtime and winpthreads (ZPL-2.1, MIT and others); libgcc and libstdc++ (GPL-3+
with the GCC Runtime Library Exception); then the GNU licence texts.

TEXT
  section "ネタポロン — the game" "Licence: MIT (Expat)." "$license"
  section "libmpg123 $(debian_version mpg123) (MP3 decoding)" \
    "Licence: GNU Lesser General Public License 2.1. Built from Debian's source package mpg123 $(debian_version mpg123); that source, as built, is in ${source_zip}." \
    "$mpg123/COPYING"
  section "libjpeg-turbo $(debian_version libjpeg-turbo) (JPEG decoding)" \
    "Licence: the IJG licence, BSD-3-Clause and zlib. This software is based in part on the work of the Independent JPEG Group." \
    "$jpeg/LICENSE.md" "$jpeg/README.ijg"
  section "libogg $(debian_version libogg) (Ogg)" "Licence: BSD-3-Clause." "$ogg/COPYING"
  section "libvorbis $(debian_version libvorbis) (Ogg Vorbis decoding)" "Licence: BSD-3-Clause." "$vorbis/COPYING"
  section "libsamplerate $(debian_version libsamplerate) (sample-rate conversion of the sounds)" \
    "Licence: BSD-2-Clause." "$samplerate/COPYING"
  section "stb_image (libstb-dev $(package_version libstb-dev)) (PNG decoding)" "Licence: MIT or public domain." \
    /usr/share/doc/libstb-dev/copyright
  section "GNU Unifont (unifont $(package_version unifont)) (the glyphs of the text)" \
    "Licence: GNU GPL version 2 or later. The glyphs, as used (unifont_jp.hex), are in ${source_zip}." \
    /usr/share/doc/unifont/copyright
  section "MinGW-w64 runtime and winpthreads (mingw-w64 $(package_version mingw-w64-x86-64-dev))" \
    "Licence: ZPL-2.1, MIT and the others listed in the copyright file below." \
    /usr/share/doc/mingw-w64-x86-64-dev/copyright
  section "libgcc and libstdc++ (GCC $(package_version gcc-mingw-w64-x86-64-posix-runtime))" \
    "Licence: GPL-3+ with the GCC Runtime Library Exception 3.1." "$gcc_part"
  section "GNU General Public License, version 2" "Referred to by GNU Unifont's licence." /usr/share/common-licenses/GPL-2
  section "GNU General Public License, version 3" "Referred to by the GCC runtime libraries' licence." /usr/share/common-licenses/GPL-3
  section "GNU Lesser General Public License, version 2.1" "libmpg123's licence." /usr/share/common-licenses/LGPL-2.1
} > "$tmp"
mv "$tmp" "$out"
