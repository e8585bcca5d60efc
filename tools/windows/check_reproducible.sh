#!/usr/bin/env bash
# What a player or packager gets can be rebuilt from what we ship: BUILD_DIR's source zip is unpacked
# with unzip into another folder (another path, another depth), and its own documented build,
# tools/windows/build.sh, runs there from scratch, decoders included, with no network (a private network
# namespace, and apt-get and apt replaced by stubs that fail), so it may use only what the zip holds and
# the installed Debian packages. The player's zip and the source zip it makes must equal BUILD_DIR's byte
# for byte. Slow (a whole second build): only the Windows part of ./test runs it.
#   tools/windows/check_reproducible.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_zip="$build/netaporon-windows-x64-source.zip"
started=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/netaporon-again-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/elsewhere" "$work/no-apt"
unzip -q "$source_zip" -d "$work/elsewhere"
copy=$(find "$work/elsewhere" -mindepth 1 -maxdepth 1 -type d)
for tool in apt-get apt apt-cache; do
  printf '#!/bin/sh\necho "%s: the build from the source zip tried to fetch something: $*" >&2\nexit 100\n' "$tool" \
    > "$work/no-apt/$tool"
  chmod +x "$work/no-apt/$tool"
done
# Root may make a network namespace; anyone else gets one through a user namespace of its own.
offline=(unshare --net)
[ "$(id -u)" -eq 0 ] || offline=(unshare --map-root-user --net)
"${offline[@]}" true || { echo "check_reproducible: cannot cut the build off the network (unshare)" >&2; exit 1; }
if ! (cd "$copy" && PATH="$work/no-apt:$PATH" NETAPORON_JOBS=2 "${offline[@]}" tools/windows/build.sh windows_zip) \
     >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log"
  echo "check_reproducible: the build from the unpacked source zip ($copy) failed offline" >&2
  exit 1
fi
grep '^windows: ' "$work/build.log" || true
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
for name in sorted(set(a.namelist()) | set(b.namelist())):
    if name not in a.namelist() or name not in b.namelist():
        print("  only in one:", name)
        continue
    x, y = a.getinfo(name), b.getinfo(name)
    if a.read(x) != b.read(y) or x.date_time != y.date_time or x.external_attr != y.external_attr:
        print("  differs:", name)
PY
  fi
done
echo "offline rebuild from the source zip: $((SECONDS - started)) s"
exit "$status"
