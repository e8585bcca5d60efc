#!/usr/bin/env bash
# Runs a Windows program under wine64 in a private prefix (the build folder's, for the tests); its exit
# status is the program's. The prefix is created on first use (wineboot -i, once, under a lock so
# parallel tests wait for it), and a wineserver is kept for 10 s after its last program, so the next
# test does not bring the prefix up again and nothing stays behind once the tests end.
#   wine.sh PREFIX run EXE ARGS...
#   wine.sh PREFIX stop            ends the prefix's wineserver and every program left in it
# Quiet (WINEDEBUG=-all), without the .NET and HTML runtimes Wine would otherwise offer to install.
set -euo pipefail
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
action=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)
server=/usr/lib/wine/wineserver64
[ -x "$server" ] || server=$(command -v wineserver)

create_prefix() {
  [ -f "$prefix/system.reg" ] && return
  local started=$SECONDS
  DISPLAY= "$wine" wineboot -i >/dev/null 2>&1
  # Temporary files in the prefix's folder, on the drive the tests' source paths are on (Z: is /).
  mkdir -p "$prefix/tmp"
  local name
  for name in TEMP TMP; do
    "$wine" reg add 'HKCU\Environment' /v "$name" /t REG_SZ /d "Z:${prefix//\//\\}\\tmp" /f >/dev/null 2>&1
  done
  "$server" -w
  echo "wine.sh: prefix created in $((SECONDS - started)) s: $prefix" >&2
}

case $action in
  run)
    (
      flock 9
      create_prefix
      "$server" -p10 2>/dev/null || true  # Already running: nothing to do.
    ) 9>"$prefix.lock"
    exec "$wine" "$@"
    ;;
  stop)
    "$server" -k 2>/dev/null || true
    ;;
  *)
    echo "wine.sh: unknown action $action" >&2; exit 2
    ;;
esac
