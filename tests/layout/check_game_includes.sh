#!/usr/bin/env bash
# The game core may include the kit's header, its own headers and the standard library, nothing else:
# that is what lets every backend (and every future platform) slot in under it unchanged.
set -euo pipefail
game_dir=$1
own=$(cd "$game_dir" && ls *.h | tr '\n' ' ')
status=0
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -E 's/.*#include *[<"]([^>"]+)[>"].*/\1/' <<<"${line#*:}")
  case "$line" in
    *'#include <'*) [[ "$header" != *.h* && "$header" != */* ]] && continue ;;  # <vector>, <cstdint>, ...
    *) [[ "$header" == kit.h || " $own " == *" $header "* ]] && continue ;;
  esac
  echo "not allowed in the game core: $file includes $header"
  status=1
done < <(grep -H '#include' "$game_dir"/*.h "$game_dir"/*.cpp)
[ $status -eq 0 ] && echo "game core includes: kit.h, its own headers and the standard library only"
exit $status
