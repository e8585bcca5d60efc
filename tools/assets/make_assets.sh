#!/bin/sh
# Regenerate the game's pictures and sounds into assets/ (or the folder given).
# Needs python3 and Debian's lame (apt-get install -y lame).
set -e
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/make_assets.py" "${1:-$here/../../assets}"
