#!/usr/bin/env python3
"""Check the game's asset files: sizes, formats, transparency rules, icons, sound
lengths and the music's loop seam.

    python3 tools/assets/check_assets.py <assets dir>

Prints one line per check and exits non-zero if any fails. Needs `lame`
(to decode the MP3s the way a gapless player does: encoder delay trimmed).
"""
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

MAX_TOTAL = 2_000_000
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
WEB_ICON_SIZES = (192, 512)
ICON_FILES = ["icons/netaporon_%d.png" % n for n in ICON_SIZES] + ["web/netaporon_%d.png" % n for n in WEB_ICON_SIZES]
FILES = ["img/lane.png", "img/salmon.png", "img/Logo.bmp", "img/close.bmp",
         "img/Effect.bmp", "sound/bgm.mp3", "sound/se1.mp3", "sound/se2.mp3"]


class Image:
    def __init__(self, w, h, rows, alpha):
        self.w, self.h, self.rows, self.alpha = w, h, rows, alpha

    def rgba(self, x, y):
        return self.rows[y][x]


def read_png(path):
    """Decode an 8-bit RGB or RGBA PNG (the only kinds the game ships)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    w, h, depth, ctype, _, _, interlace = ihdr
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise ValueError("PNG must be 8-bit RGB/RGBA, not interlaced (got depth %d type %d)"
                         % (depth, ctype))
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = w * bpp
    prev = bytearray(stride)
    rows = []
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * bpp:x * bpp + bpp]) + ((255,) if bpp == 3 else ())
                     for x in range(w)])
        prev = line
    return Image(w, h, rows, ctype == 6)


def read_bmp(path):
    """Decode an uncompressed 24-bit BMP; black pixels get alpha 0 (the game's key colour)."""
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        raise ValueError("not a BMP")
    offset = struct.unpack("<I", data[10:14])[0]
    w, h, planes, bits, compression = struct.unpack("<iiHHI", data[18:34])
    if bits != 24 or compression != 0:
        raise ValueError("BMP must be 24-bit uncompressed (got %d bits, compression %d)"
                         % (bits, compression))
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(abs(h)):
        src_y = abs(h) - 1 - y if h > 0 else y
        base = offset + src_y * stride
        row = []
        for x in range(w):
            b, g, r = data[base + 3 * x:base + 3 * x + 3]
            row.append((r, g, b, 0 if (r, g, b) == (0, 0, 0) else 255))
        rows.append(row)
    return Image(w, abs(h), rows, False)


def decode_mp3(path):
    """Samples (first channel) and rate, as `lame --decode` gives them."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.wav")
        subprocess.run(["lame", "--quiet", "--decode", path, out], check=True)
        with wave.open(out, "rb") as w:
            rate, ch, n = w.getframerate(), w.getnchannels(), w.getnframes()
            raw = w.readframes(n)
    samples = struct.unpack("<%dh" % (n * ch), raw)[::ch]
    return list(samples), rate


def mp3_header(path):
    """(has ID3v2, MPEG version id, layer id, sample rate) of the first frame."""
    data = open(path, "rb").read(1 << 16)
    pos, id3 = 0, data[:3] == b"ID3"
    if id3:
        size = 0
        for byte in data[6:10]:
            size = (size << 7) | (byte & 0x7F)
        pos = 10 + size
    while pos + 4 <= len(data) and not (data[pos] == 0xFF and data[pos + 1] & 0xE0 == 0xE0):
        pos += 1
    b1, b2 = data[pos + 1], data[pos + 2]
    version, layer = (b1 >> 3) & 3, (b1 >> 1) & 3
    rate = {3: [44100, 48000, 32000]}.get(version, [0, 0, 0])[(b2 >> 2) & 3] if (b2 >> 2) & 3 < 3 else 0
    return id3, version, layer, rate


# ---------------------------------------------------------------- checks --
def check_lane(d):
    img = read_png(os.path.join(d, "img/lane.png"))
    opaque = all(p[3] == 255 for row in img.rows for p in row)
    ok = (img.w, img.h) == (640, 120) and opaque
    return ok, "lane.png %dx%d, fully opaque: %s" % (img.w, img.h, opaque)


def check_salmon(d):
    img = read_png(os.path.join(d, "img/salmon.png"))
    corners = [img.rgba(x, y)[3] for x in (0, img.w - 1) for y in (0, img.h - 1)]
    centre = img.rgba(img.w // 2, img.h // 2)[3]
    ok = img.w <= 64 and img.h <= 48 and img.alpha and max(corners) == 0 and centre == 255
    return ok, "salmon.png %dx%d, alpha: %s, corners clear: %s, centre solid: %s" % (
        img.w, img.h, img.alpha, max(corners) == 0, centre == 255)


def check_logo(d):
    img = read_bmp(os.path.join(d, "img/Logo.bmp"))
    band_clear = all(img.rgba(x, y)[3] == 0 for y in range(160, 177) for x in range(200, 441))
    drawn = sum(1 for row in img.rows[:150] for p in row if p[3])
    ok = (img.w, img.h) == (640, 480) and band_clear and drawn > 5000
    return ok, "Logo.bmp %dx%d, prompt band y160-176 clear: %s, title pixels: %d" % (
        img.w, img.h, band_clear, drawn)


def check_close(d):
    img = read_bmp(os.path.join(d, "img/close.bmp"))
    drawn = sum(1 for row in img.rows for p in row if p[3])
    ok = img.w <= 360 and img.h <= 260 and drawn > 0 and img.rgba(0, 0)[3] == 0
    return ok, "close.bmp %dx%d (fits at 280,220: %s), keyed corner: %s" % (
        img.w, img.h, img.w <= 360 and img.h <= 260, img.rgba(0, 0)[3] == 0)


def check_effect(d):
    img = read_bmp(os.path.join(d, "img/Effect.bmp"))
    if (img.w, img.h) != (512, 96):
        return False, "Effect.bmp is %dx%d, want 512x96" % (img.w, img.h)
    counts = []
    for k in range(16):
        ox, oy = (k % 8) * 64, (k // 8) * 48
        counts.append(sum(1 for y in range(oy, oy + 48) for x in range(ox, ox + 64)
                          if img.rgba(x, y)[3]))
    ok = all(counts[:12]) and counts[15] < max(counts) // 10
    return ok, "Effect.bmp 512x96, drawn pixels per frame: %s" % counts


def check_icons(d):
    """Square RGBA icons in every size: clear corners (the tile is rounded),
    a solid middle, and the salmon's orange visible even at 16 px."""
    bad = []
    for name in ICON_FILES:
        n = int(name[name.rindex("_") + 1:-4])
        img = read_png(os.path.join(d, name))
        corners = [img.rgba(x, y)[3] for x in (0, n - 1) for y in (0, n - 1)]
        orange = sum(1 for row in img.rows for r, g, b, a in row if a == 255 and r > 200 and 80 < g < 170 and b < 120)
        if (img.w, img.h) != (n, n) or not img.alpha or max(corners) or img.rgba(n // 2, n // 2)[3] != 255 \
                or orange < n * n // 40:
            bad.append("%d (%dx%d, alpha %s, corners %s, orange %d)" % (n, img.w, img.h, img.alpha, corners, orange))
    return not bad, "icons %s: %s" % ("/".join(map(str, ICON_SIZES + WEB_ICON_SIZES)), "ok" if not bad else "bad " + "; ".join(bad))


def check_total(d):
    total = sum(os.path.getsize(os.path.join(d, f)) for f in FILES)
    return total < MAX_TOTAL, "all assets %d bytes (limit %d)" % (total, MAX_TOTAL)


def check_mp3_format(d):
    bad = []
    for f in FILES[5:]:
        id3, version, layer, rate = mp3_header(os.path.join(d, f))
        if not (id3 and version == 3 and layer == 1 and rate == 44100):
            bad.append(f)
    return not bad, "MPEG-1 Layer III 44.1 kHz with ID3v2: %s" % ("all" if not bad else "not " + ", ".join(bad))


def duration_check(name, lo, hi):
    def check(d):
        samples, rate = decode_mp3(os.path.join(d, "sound", name))
        secs = len(samples) / float(rate)
        return lo <= secs < hi, "%s lasts %.3f s (want %g to %g)" % (name, secs, lo, hi)
    return check


def check_seam(d):
    """Looping must not click: the jump from the last sample back to the first
    has to look like an ordinary step of the tune, not an outlier.  The bar is
    the 99th-percentile step, stricter than the largest step inside."""
    s, _ = decode_mp3(os.path.join(d, "sound/bgm.mp3"))
    steps = sorted(abs(s[i + 1] - s[i]) for i in range(len(s) - 1))
    typical = steps[int(0.99 * (len(steps) - 1))]
    seam = abs(s[0] - s[-1])
    return seam <= typical, "bgm loop seam jump %d, 99th-percentile step %d, largest %d" % (
        seam, typical, steps[-1])


CHECKS = [check_lane, check_salmon, check_logo, check_close, check_effect, check_icons, check_total,
          check_mp3_format, duration_check("bgm.mp3", 30, 60),
          duration_check("se1.mp3", 0.0, 0.4), duration_check("se2.mp3", 1, 3), check_seam]


def main(argv):
    if len(argv) != 2:
        print("usage: check_assets.py <assets dir>")
        return 2
    d = argv[1]
    missing = [f for f in FILES + ICON_FILES if not os.path.isfile(os.path.join(d, f))]
    if missing:
        print("FAIL files present: missing %s" % ", ".join(missing))
        print("0 passed, 1 failed")
        return 1
    passed = failed = 0
    for check in CHECKS:
        try:
            ok, what = check(d)
        except Exception as exc:   # a broken file is a failure, not a crash
            ok, what = False, "%s: %s" % (getattr(check, "__name__", "check"), exc)
        print("%s %s" % ("PASS" if ok else "FAIL", what))
        passed += ok
        failed += not ok
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
