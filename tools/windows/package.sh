#!/usr/bin/env bash
# Packs the Windows game as a zip with one top folder: netaporon.exe, img/, sound/, README.txt (Japanese and
# English), LICENSE.txt (the game's) and THIRD-PARTY-NOTICES.txt, the texts in CR LF, UTF-8 with a
# byte-order mark so every Notepad reads them right. Every file time is the release day, so the zip
# depends only on what it holds (tools/windows/make_zip.py).
#   tools/windows/package.sh NETAPORON_EXE ASSETS_DIR NOTICES LICENSE RELEASE_DATE OUT.zip
set -euo pipefail
exe=$1 assets=$2 notices=$3 license=$4 day=$5
out=$(cd "$(dirname "$6")" && pwd)/$(basename "$6")
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top="$stage/netaporon"
mkdir -p "$top"
cp "$exe" "$top/netaporon.exe"
cp -r "$assets/img" "$assets/sound" "$top/"
windows_text() { printf '\xef\xbb\xbf'; sed 's/\r$//; s/$/\r/' "$1"; }
windows_text "$here/README.txt" > "$top/README.txt"
windows_text "$license" > "$top/LICENSE.txt"
windows_text "$notices" > "$top/THIRD-PARTY-NOTICES.txt"
python3 "$here/make_zip.py" "$out" "$top" "$day"
echo "$out"
