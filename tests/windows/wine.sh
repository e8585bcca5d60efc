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
  # Wine links the user's folders (Documents, where the save dialog starts) into $HOME: one inside the
  # prefix outlives the temporary homes the tests run with.
  mkdir -p "$prefix/home"
  HOME="$prefix/home" DISPLAY= "$wine" wineboot -i >/dev/null 2>&1
  # Temporary files in the prefix's folder, on the drive the tests' source paths are on (Z: is /).
  mkdir -p "$prefix/tmp"
  local name
  for name in TEMP TMP; do
    "$wine" reg add 'HKCU\Environment' /v "$name" /t REG_SZ /d "Z:${prefix//\//\\}\\tmp" /f >/dev/null 2>&1
  done
  "$server" -w
}

case $action in
  run)
    # The lock's descriptor is closed for everything Wine starts: a wineserver keeps what it inherits
    # open (this lock, CTest's output pipes) for as long as it runs.
    exec 9>"$prefix.lock"
    flock 9
    create_prefix 9>&- </dev/null >/dev/null 2>&1
    "$server" -p10 9>&- </dev/null >/dev/null 2>&1 || true  # Already running: nothing to do.
    # The prefix's own services and desktop process start here, apart from the program's output (they
    # would hold it open until the server ends). Runs with and without a display must not share a prefix:
    # a desktop process started without one leaves every later window unable to appear.
    "$wine" wineboot 9>&- </dev/null >/dev/null 2>&1
    flock -u 9
    exec 9>&-
    exec "$wine" "$@"
    ;;
  stop)
    "$server" -k 2>/dev/null || true
    ;;
  *)
    echo "wine.sh: unknown action $action" >&2; exit 2
    ;;
esac
