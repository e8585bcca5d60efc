#!/usr/bin/env bash
# Makes the fuzzers' seed corpora from scratch with Debian's tools (ImageMagick, sox, lame, iconv):
# small valid files of every kind the loaders take, plus a few interesting broken ones.
# Usage: fuzz/make_seeds.sh <out dir>
#   -> <out dir>/{image_load,image_formats,image_sheet,sound_load,sound_stream,text,receipt}/
set -euo pipefail
out=${1:?usage: make_seeds.sh <out dir>}
mkdir -p "$out"/{image_load,image_formats,image_sheet,sound_load,sound_stream,text,receipt}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MAGICK_CONFIGURE_PATH=${MAGICK_CONFIGURE_PATH:-}

# ---- Images: every encoding the decoders meet, kept tiny so mutations stay fast.
img=$out/image_load
convert -size 12x9 gradient:red-blue -depth 8 "$img/rgb.png"
convert -size 12x9 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel -depth 8 "$img/rgba.png"
convert -size 12x9 gradient:red-blue -colors 4 PNG8:"$img/palette.png"
convert -size 12x9 gradient:black-white -colorspace Gray "$img/gray.png"
convert -size 12x9 gradient:red-blue -depth 16 PNG48:"$img/deep.png"
convert -size 12x9 gradient:red-blue -interlace PNG "$img/interlaced.png"
convert -size 12x9 gradient:red-blue BMP3:"$img/rgb24.bmp"
convert -size 12x9 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel BMP:"$img/argb32.bmp"
convert -size 12x9 gradient:red-blue -colors 16 -type Palette BMP3:"$img/palette8.bmp"
convert -size 12x9 gradient:red-blue -colors 16 -type Palette -compress RLE BMP3:"$img/rle8.bmp"
convert -size 12x9 pattern:checkerboard -monochrome BMP3:"$img/mono.bmp"
convert -size 12x9 gradient:red-blue -quality 80 "$img/baseline.jpg"
convert -size 12x9 gradient:red-blue -interlace JPEG "$img/progressive.jpg"
convert -size 12x9 gradient:black-white -colorspace Gray "$img/gray.jpg"
convert -size 12x9 gradient:red-blue -define bmp:subtype=RGB565 BMP:"$img/rgb565.bmp"
# TGA (no magic number: found by its header alone) and DDS, plain, RLE, grey, colour-mapped and DXT.
convert -size 12x9 gradient:red-blue "$img/rgb.tga"
convert -size 12x9 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel "$img/rgba.tga"
convert -size 12x9 gradient:red-blue -compress RLE "$img/rle.tga"
convert -size 12x9 gradient:black-white -colorspace Gray "$img/gray.tga"
convert -size 12x9 gradient:red-blue -colors 16 -type Palette "$img/palette.tga"
convert -size 12x9 gradient:red-blue -define dds:compression=none -define dds:mipmaps=0 "$img/rgb.dds"
convert -size 12x9 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel \
  -define dds:compression=none -define dds:mipmaps=0 "$img/rgba.dds"
convert -size 12x9 gradient:red-blue -define dds:compression=dxt1 -define dds:mipmaps=0 "$img/dxt1.dds"
convert -size 12x9 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel \
  -define dds:compression=dxt5 "$img/dxt5_mipmapped.dds"
# Kinds no tool here writes: made byte by byte.
python3 - "$img" <<'PY'
import struct, sys
out = sys.argv[1]
def tga(name, kind, w, h, depth, descriptor, body, cmap=b"", first=0, entries=0, entry_bits=0):
    header = struct.pack("<BBBHHBHHHHBB", 0, 1 if cmap else 0, kind, first, entries, entry_bits, 0, 0, w, h,
                         depth, descriptor)
    open(f"{out}/{name}", "wb").write(header + cmap + body)
tga("argb1555.tga", 2, 2, 2, 16, 0x21, struct.pack("<4H", 0x7C00, 0x83E0, 0x801F, 0xFFFF))
tga("grey_alpha_rle.tga", 11, 3, 2, 16, 0x28, bytes([0x82, 0x80, 0x40, 0x02, 1, 2, 3, 4, 5, 6]))
tga("mapped16_rle.tga", 9, 4, 1, 8, 0x01, bytes([0x81, 5, 0x01, 6, 5]), struct.pack("<2H", 0x001F, 0x8000 | 0x03E0), 5, 2, 16)
def dds(name, w, h, flags, fourcc, bits, masks, body):
    header = struct.pack("<4sIIIIIII44x", b"DDS ", 124, 0x1007, h, w, 0, 0, 1)
    header += struct.pack("<II4sI4I", 32, flags, fourcc, bits, *masks) + struct.pack("<I12x", 0x1000) + b"\0" * 4
    open(f"{out}/{name}", "wb").write(header + body)
dds("dxt3.dds", 5, 3, 0x4, b"DXT3", 0, (0, 0, 0, 0), bytes(range(32)))
dds("r5g6b5.dds", 2, 2, 0x40, b"\0\0\0\0", 16, (0xF800, 0x07E0, 0x001F, 0), struct.pack("<4H", 0xFFFF, 0x0821, 0xF800, 0x001F))
def bmp(name, w, h, depth, compression, extra, body, header=40):
    info = struct.pack("<IiiHHIIiiII", header, w, h, 1, depth, compression, len(body), 2835, 2835, 0, 0)
    info = (info + extra).ljust(header, b"\0")
    offset = 14 + len(info)
    open(f"{out}/{name}", "wb").write(b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + info + body)
bmp("rle4.bmp", 6, 3, 4, 2, bytes([0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0]),
    bytes([5, 0x12, 0, 0, 0, 5, 0x01, 0x20, 0x10, 0, 0, 2, 1, 1, 3, 0x21, 0, 1]))
bmp("argb4444_topdown.bmp", 3, -2, 16, 3, struct.pack("<4I", 0x0F00, 0x00F0, 0x000F, 0xF000), bytes(range(16)), 56)
core = struct.pack("<IHHHH", 12, 3, 2, 1, 24)
open(f"{out}/core.bmp", "wb").write(b"BM" + struct.pack("<IHHI", 26 + 24, 0, 0, 26) + core + bytes(range(24)))
dds("a4r4g4b4.dds", 2, 1, 0x41, b"\0\0\0\0", 16, (0x0F00, 0x00F0, 0x000F, 0xF000), struct.pack("<2H", 0x8F1E, 0x0FFF))
PY
# A header that claims a huge picture: refused before any decoder runs.
python3 - "$img/huge.png" <<'PY'
import struct, sys, zlib
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0))
data += chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(data)
PY

# The kit's own decoders get the formats they read.
cp "$img"/*.bmp "$img"/*.tga "$img"/*.dds "$out/image_formats/"

# ---- Sheets: an image followed by count, across, down, w, h (little-endian 32-bit each).
sheet() {  # sheet <image> <name> count across down w h
  local image=$1 name=$2
  shift 2
  { cat "$image"; python3 -c 'import struct,sys; sys.stdout.buffer.write(struct.pack("<5i", *map(int, sys.argv[1:])))' "$@"; } \
    >"$out/image_sheet/$name"
}
sheet "$img/rgb24.bmp" tiles.bmp 4 2 2 6 4
sheet "$img/rgb.png" trimmed.png 6 3 2 5 5
sheet "$img/baseline.jpg" single.jpg 1 1 1 12 9
sheet "$img/palette8.bmp" wide.bmp 2 2 1 100 100
sheet "$img/rgba.png" bad_layout.png 16 8 2 64 48

# ---- Sounds: WAV in several shapes, Ogg Vorbis, MP3 with and without tags, and a tag alone.
snd=$out/sound_load
sox -n -r 8000 -b 16 -c 1 "$snd/mono16.wav" synth 0.05 sine 440
sox -n -r 11025 -b 8 -c 2 "$snd/stereo8.wav" synth 0.05 square 300
sox -n -r 8000 -c 1 -e a-law "$snd/alaw.wav" synth 0.03 sine 600
sox -n -r 8000 -c 2 -e ms-adpcm "$snd/msadpcm.wav" synth 0.03 sine 600
sox -n -r 8000 -c 1 -e ima-adpcm "$snd/imaadpcm.wav" synth 0.03 sine 600
sox -n -r 8000 -c 1 "$snd/short.ogg" synth 0.1 sine 500
sox -n -r 8000 -b 16 -c 1 "$work/tone.wav" synth 0.1 sine 440
lame --quiet -b 8 "$work/tone.wav" "$snd/cbr.mp3"
lame --quiet -V 9 --nohist --tt Title --ta Artist "$work/tone.wav" "$snd/vbr_tagged.mp3"
lame --quiet -b 8 -t "$work/tone.wav" "$snd/no_xing.mp3"
python3 - "$snd/id3_only.mp3" <<'PY'
import sys
body = b"TIT2" + (6).to_bytes(4, "big") + b"\0\0" + b"\0title"
open(sys.argv[1], "wb").write(b"ID3\x03\0\0" + bytes([0, 0, 0, len(body)]) + body)
PY
cp "$snd"/* "$out/sound_stream/"  # The same sounds, decoded while they play.

# ---- Text: ASCII, Shift-JIS (from UTF-8 via CP932), broken double-byte pairs, and a line past 2048 bytes.
txt=$out/text
printf 'Hello, conveyor belt! 0123' >"$txt/ascii"
printf 'のこり%%d秒 サーモン寿司 お会計' | iconv -f UTF-8 -t CP932 >"$txt/japanese"
printf '\x82\xa0\x82\x81\x7f\x40\xfd\x00\x83' >"$txt/broken_pairs"
printf 'end with a lead byte \x82' >"$txt/dangling_lead"
python3 -c 'import sys; sys.stdout.buffer.write("寿".encode("cp932") * 1100 + b"x")' >"$txt/long"

# ---- Receipt: plate counts as little-endian 32-bit integers.
for n in 0 1 12 37 3601 1000000 2147483647 -1 -2147483648; do
  python3 -c 'import struct,sys; sys.stdout.buffer.write(struct.pack("<i", int(sys.argv[1])))' "$n" \
    >"$out/receipt/plates_$n"
done
