#!/usr/bin/env bash
# Packs the source offered beside the Windows zip (THIRD-PARTY-NOTICES.txt names it): the game's source as
# it was built (the files git tracks, or, outside a git checkout, every file but build folders), the
# Debian source package of libmpg123 exactly as it was built (LGPL-2.1), and Unifont's glyphs as used.
# Every file time is the release day (tools/windows/make_zip.py).
#   tools/windows/source_zip.sh SOURCE_DIR DEPS_SRC_DIR UNIFONT_HEX RELEASE_DATE VERSION OUT.zip
set -euo pipefail
source=$(cd "$1" && pwd) deps_src=$2 unifont=$3 day=$4 version=$5
out=$(cd "$(dirname "$6")" && pwd)/$(basename "$6")
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top="$stage/netaporon-$version-source"
mkdir -p "$top/third-party/mpg123" "$top/third-party/unifont"

if [ -e "$source/.git" ] && git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z | while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done) |
    (cd "$source" && xargs -0 cp --parents -t "$top")
else
  (cd "$source" && find . \( -path ./.git -o -path './build*' \) -prune -o -type f -print0 |
    xargs -0 cp --parents -t "$top")
fi

dsc=$(ls "$deps_src"/mpg123_*.dsc | head -n1)
cp "$dsc" "$top/third-party/mpg123/"
# The files the .dsc lists (the upstream signature may be missing from the mirror: then it is left out).
sed -n '/^Files:/,/^[^ ]/p' "$dsc" | awk '/^ / && NF == 3 {print $3}' | while read -r f; do
  if [ -f "$deps_src/$f" ]; then cp "$deps_src/$f" "$top/third-party/mpg123/"; fi
done
ls "$top"/third-party/mpg123/mpg123_*.orig.tar.* >/dev/null || { echo "source_zip: no mpg123 source" >&2; exit 1; }
cp "$unifont" "$top/third-party/unifont/"
cat > "$top/third-party/README.txt" <<TEXT
mpg123/   Debian's source package of mpg123 ($(sed -n 's/^Version: //p' "$dsc")), from which the Windows
          build's libmpg123 was built (tools/cross/windows_deps.sh). Unpack with
          dpkg-source -x --no-check $(basename "$dsc"), or unpack the .orig tarball and then the
          .debian tarball's patches.
unifont/  GNU Unifont's Japanese glyphs, as compiled into the game by tools/fontgen.
TEXT
python3 "$here/make_zip.py" "$out" "$top" "$day"
echo "$out"
