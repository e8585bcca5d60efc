#!/usr/bin/env bash
# The Windows zips depend only on the sources: the tracked sources are copied to another folder (another
# path, another depth), built there from scratch by tools/windows/build.sh, decoders included (from the
# Debian sources already unpacked, so nothing is fetched), and the player's zip and the source zip must
# equal BUILD_DIR's byte for byte. Slow (a whole second build): only the Windows part of ./test runs it.
#   tools/windows/check_reproducible.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
started=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/netaporon-again-XXXXXX")
trap 'rm -rf "$work"' EXIT
copy="$work/elsewhere/netaporon-copy"
mkdir -p "$copy"
(cd "$source" && git ls-files -z | while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done |
  xargs -0 cp --parents -t "$copy")
# The decoders' Debian sources as fetched (packages and unpacked trees), not their builds.
mkdir -p "$copy/build-windows/deps/src"
find "$build/deps/src" -mindepth 1 -maxdepth 1 \( -name '*.dsc' -o -name '*.tar.*' -o -type d -name '*-[0-9]*' \) \
  -exec cp -a -t "$copy/build-windows/deps/src" {} +
NETAPORON_JOBS=2 "$copy/tools/windows/build.sh" windows_zip >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log"; echo "check_reproducible: the build in $copy failed" >&2; exit 1; }
status=0
for zip in netaporon-windows-x64.zip netaporon-windows-x64-source.zip; do
  if cmp -s "$build/$zip" "$copy/build-windows/$zip"; then
    echo "same bytes: $zip ($(stat -c %s "$build/$zip") bytes)"
  else
    status=1
    echo "check_reproducible: $zip differs between $build and $copy/build-windows" >&2
    python3 - "$build/$zip" "$copy/build-windows/$zip" <<'PY' >&2
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:])
for info in a.infolist():
    other = b.getinfo(info.filename) if info.filename in b.namelist() else None
    if other is None or a.read(info) != b.read(other) or info.date_time != other.date_time:
        print("  differs:", info.filename)
PY
  fi
done
echo "reproducible build check: $((SECONDS - started)) s"
exit "$status"
