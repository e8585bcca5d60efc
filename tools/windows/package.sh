#!/usr/bin/env bash
# Packs the Windows game as a zip with one top folder: netaporon.exe, img/, sound/ and README.txt
# (Japanese and English, CR LF, UTF-8 with a byte-order mark so every Notepad reads it right).
#   tools/windows/package.sh NETAPORON_EXE ASSETS_DIR OUT.zip
set -euo pipefail
exe=$1
assets=$2
out=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top="$stage/netaporon"
mkdir -p "$top"
cp "$exe" "$top/netaporon.exe"
cp -r "$assets/img" "$assets/sound" "$top/"
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$here/README.txt"; } > "$top/README.txt"
rm -f "$out"
(cd "$stage" && zip -q -X -r "$out" netaporon)
echo "$out"
