#!/usr/bin/env bash
# Runs Windows programs under wine64 in the build folder's private prefix.
#   wine.sh PREFIX setup          creates the prefix once (wineboot -i), then keeps a wineserver running
#   wine.sh PREFIX stop           ends that wineserver (and every program left in the prefix)
#   wine.sh PREFIX run EXE ARGS   runs EXE; its exit status is the program's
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
case $action in
  setup)
    if [ ! -f "$prefix/system.reg" ]; then
      started=$SECONDS
      DISPLAY= "$wine" wineboot -i >/dev/null 2>&1
      # Temporary files in the build folder, on the drive the tests' source paths are on (Z: is /).
      mkdir -p "$prefix/tmp"
      for name in TEMP TMP; do
        "$wine" reg add 'HKCU\Environment' /v "$name" /t REG_SZ /d "Z:${prefix//\//\\}\\tmp" /f >/dev/null 2>&1
      done
      "$server" -w
      echo "wine prefix created in $((SECONDS - started)) s: $prefix"
    fi
    # Kept running between the tests, so each program starts without bringing the prefix up again.
    "$server" -p
    ;;
  stop)
    "$server" -k 2>/dev/null || true
    ;;
  run)
    exec "$wine" "$@"
    ;;
  *)
    echo "wine.sh: unknown action $action" >&2; exit 2
    ;;
esac
