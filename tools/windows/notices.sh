#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt for the Windows zip: what netaporon.exe is under as a whole and each
# part's licence (packaging/licences.txt, read by tools/licences.py), where its complete source is, then,
# for the game and every library and font the exe holds, its name, the version built and its licence
# text, taken from the Debian source trees the decoders were built from and from the copyright files of
# the packages the rest came from. Ends with the full GNU licence texts those refer to.
#   tools/windows/notices.sh DEPS_SRC_DIR LICENSE SOURCE_ZIP_NAME OUT
# Fails (and writes nothing) when any licence text is missing.
set -euo pipefail
deps_src=$(cd "$1" && pwd) license=$2 source_zip=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
tmp="$out.tmp"
parts=$(mktemp -d)
trap 'rm -rf "$tmp" "$parts"' EXIT
licence() { python3 "$here/../licences.py" licence "$1"; }
# Each part's licence, from the one list (a part missing from it stops the notices here).
licence_game=$(licence "The game's own code, pictures and sounds")
licence_mpg123=$(licence libmpg123)
licence_jpeg=$(licence libjpeg-turbo)
licence_ogg=$(licence libogg)
licence_vorbis=$(licence libvorbis)
licence_samplerate=$(licence libsamplerate)
licence_stb=$(licence stb_image)
licence_unifont=$(licence "GNU Unifont's glyphs")
licence_mingw=$(licence "MinGW-w64 runtime and winpthreads")
licence_gcc=$(licence "libgcc and libstdc++")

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
    printf -- '--- %s ---\n\n' "$(label "$file")"
    cat "$file"
    printf '\n'
  done
}
# Where a licence text comes from, as a reader can find it: in the Debian source package (the source zip
# holds it) or in this machine's installed packages. Never a folder of the build.
label() {
  case "$1" in
    "$deps_src"/*) echo "${1#"$deps_src"/} (Debian source package)" ;;
    "$gcc_part") echo "$gcc_copyright (the runtime libraries' part)" ;;
    "$license") echo "LICENSE (also LICENSE.txt in this zip)" ;;
    *) echo "$1" ;;
  esac
}

jpeg=$(tree libjpeg-turbo) mpg123=$(tree mpg123) ogg=$(tree libogg) vorbis=$(tree libvorbis)
samplerate=$(tree libsamplerate)
gcc_copyright=/usr/share/doc/gcc-mingw-w64-base/copyright
gcc_part="$parts/gcc-runtime"
# From the GCC copyright file: which runtime libraries carry the runtime library exception, and the
# exception itself.
awk '/^The following runtime libraries are licensed/ {on = 1} /^libquadmath\// {on = 0} on' "$gcc_copyright" > "$gcc_part"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$gcc_part" || { echo "notices: no runtime exception in $gcc_copyright" >&2; exit 1; }

{
  cat <<TEXT
ネタポロン (Windows x64) — licences and third-party notices / ライセンスと第三者のライセンス表示

netaporon.exe as a whole is distributed under the GNU General Public License, version 2 or later: it
holds GNU Unifont's glyphs, which are under that licence. The game's own code, pictures and sounds are
under the MIT licence; each library and runtime linked into the exe keeps its own licence, listed below
with its text. The complete source of netaporon.exe (the game's source, the Debian source package of
every library listed as it was built, Unifont's glyphs and stb_image) is offered in the archive
  ${source_zip}
published beside this zip; built with Debian 12's MinGW-w64 compiler it gives this exe again, byte for
byte. The compiler's runtime (MinGW-w64, libgcc, libstdc++) is that of Debian's packages named below,
whose source Debian publishes.

netaporon.exe 全体は GNU 一般公衆利用許諾書 (GPL) バージョン 2 以降で配布しています。GPL バージョン 2
以降の GNU Unifont のグリフを含むためです。ゲーム自身のコードと絵と音は MIT ライセンスで、リンクした
ライブラリはそれぞれのライセンスのままです (下の一覧と本文)。完全なソース (ゲームのソース、使用した
各ライブラリの Debian のソースパッケージ、Unifont のグリフ、stb_image) は、この zip といっしょに公開
している ${source_zip} にあります。

Licences / ライセンス:
$(python3 "$here/../licences.py" lines windows "  ")

TEXT
  section "ネタポロン — the game's own code, pictures and sounds" \
    "Licence: ${licence_game} (the Expat licence)." "$license"
  section "libmpg123 $(debian_version mpg123) (MP3 decoding)" \
    "Licence: ${licence_mpg123} (GNU Lesser General Public License 2.1). Built from Debian's source package mpg123 $(debian_version mpg123); that source, as built, is in ${source_zip}." \
    "$mpg123/COPYING"
  section "libjpeg-turbo $(debian_version libjpeg-turbo) (JPEG decoding)" \
    "Licence: ${licence_jpeg}. This software is based in part on the work of the Independent JPEG Group." \
    "$jpeg/LICENSE.md" "$jpeg/README.ijg"
  section "libogg $(debian_version libogg) (Ogg)" "Licence: ${licence_ogg}." "$ogg/COPYING"
  section "libvorbis $(debian_version libvorbis) (Ogg Vorbis decoding)" "Licence: ${licence_vorbis}." "$vorbis/COPYING"
  section "libsamplerate $(debian_version libsamplerate) (sample-rate conversion of the sounds)" \
    "Licence: ${licence_samplerate}." "$samplerate/COPYING"
  section "stb_image (libstb-dev $(package_version libstb-dev)) (PNG decoding)" \
    "Licence: ${licence_stb} (taken here under MIT). stb_image.h as compiled in is in ${source_zip}." \
    /usr/share/doc/libstb-dev/copyright
  section "GNU Unifont (unifont $(package_version unifont)) (the glyphs of the text)" \
    "Licence: ${licence_unifont} (GNU General Public License, version 2 or later; Debian's copyright file below states no exception). The glyphs, as used (unifont_jp.hex), are in ${source_zip}." \
    /usr/share/doc/unifont/copyright
  section "MinGW-w64 runtime and winpthreads (mingw-w64 $(package_version mingw-w64-x86-64-dev))" \
    "Licence: ${licence_mingw}, as listed in the copyright file below." \
    /usr/share/doc/mingw-w64-x86-64-dev/copyright
  section "libgcc and libstdc++ (GCC $(package_version gcc-mingw-w64-x86-64-posix-runtime))" \
    "Licence: ${licence_gcc}." "$gcc_part"
  section "GNU General Public License, version 2" \
    "The licence of netaporon.exe as a whole and of GNU Unifont's glyphs (version 2 or, at your option, any later version)." \
    /usr/share/common-licenses/GPL-2
  section "GNU General Public License, version 3" "Referred to by the GCC runtime libraries' licence." /usr/share/common-licenses/GPL-3
  section "GNU Lesser General Public License, version 2.1" "libmpg123's licence." /usr/share/common-licenses/LGPL-2.1
} > "$tmp"
mv "$tmp" "$out"
