#!/usr/bin/env bash
# The kit's rooms and the arrows between them, read from the include lines:
# - a kit header is named from src/kit, the one include root ("kit.h", "decode/sound_decode.h",
#   "sdl/sdl_backend.h"), by the kit itself and by the tests, tools, benchmarks and fuzzers, so the line
#   says which room it comes from;
# - the decoders (src/kit/decode) include only each other, the kit's file reading (file_bytes.h), the
#   standard library and the decoding libraries: never kit.h, images, the mixer or a backend;
# - a format's decoder includes its format table and the plain types below the seam, never the seam
#   (image_decode.h, sound_decode.h) it sits behind.
#   check_kit_includes.sh SOURCE_DIR
set -euo pipefail
root=$1
kit="$root/src/kit"
status=0
complain() {
  echo "$1"
  status=1
}

# Quoted includes of kit headers by any other name than their path from src/kit.
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -E 's/.*#include *"([^"]+)".*/\1/' <<<"${line#*:}")
  [[ -f "$kit/$header" ]] && continue
  [[ "$file" == */src/kit/* || -n $(find "$kit" -name "$(basename "$header")" -print -quit) ]] || continue
  complain "not named from src/kit: ${file#"$root"/} includes \"$header\""
done < <(grep -rH --include='*.h' --include='*.cpp' '#include *"' "$root/src/kit" "$root/tests" "$root/fuzz" \
           "$root/tools" "$root/benchmarks" | grep -v '/tools/fontgen/')

# The decoders' own includes.
libraries=' jpeglib.h mpg123.h vorbis/vorbisfile.h stb/stb_image.h sys/types.h '
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -E 's/.*#include *[<"]([^>"]+)[>"].*/\1/' <<<"${line#*:}")
  case "$line" in
    *'#include <'*)
      [[ "$header" != *.h* || " $libraries " == *" $header "* ]] && continue ;;
    *)
      if [[ "$header" == decode/* || "$header" == file_bytes.h ]]; then
        case "$(basename "$file")" in
          image_decode.cpp | sound_decode.cpp) continue ;;  # A seam's own code.
          image_*.cpp | sound_*.cpp | image_formats.h | sound_formats.h)
            [[ "$header" == decode/image_decode.h || "$header" == decode/sound_decode.h ]] || continue ;;
          *) continue ;;
        esac
      fi ;;
  esac
  complain "not allowed in the decoders: ${file#"$root"/} includes $header"
done < <(grep -H '#include' "$kit"/decode/*.h "$kit"/decode/*.cpp)

[ $status -eq 0 ] && echo "kit includes: named from src/kit; the decoders include nothing above them"
exit $status
