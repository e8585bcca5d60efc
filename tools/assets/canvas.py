"""A tiny RGBA canvas plus PNG and 24-bit BMP writers, stdlib only.

Everything here is deterministic: the same drawing calls always give the
same bytes, which is what lets the asset files be regenerated exactly.
"""
import struct
import zlib


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w = w
        self.h = h
        fill = tuple(fill) + ((255,) if len(fill) == 3 else ())
        self.px = [fill] * (w * h)

    def inside(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h

    def get(self, x, y):
        return self.px[y * self.w + x]

    def set(self, x, y, c):
        """Paint one pixel; a 4th channel below 255 blends over what is there."""
        if not self.inside(x, y):
            return
        if len(c) == 3 or c[3] == 255:
            self.px[y * self.w + x] = (c[0], c[1], c[2], 255)
            return
        a = c[3] / 255.0
        r, g, b, da = self.px[y * self.w + x]
        if da == 0:
            self.px[y * self.w + x] = (c[0], c[1], c[2], c[3])
            return
        out_a = a + da / 255.0 * (1 - a)
        mix = lambda s, d: int(round((s * a + d * da / 255.0 * (1 - a)) / out_a))
        self.px[y * self.w + x] = (mix(c[0], r), mix(c[1], g), mix(c[2], b),
                                   int(round(out_a * 255)))

    def rect(self, x0, y0, x1, y1, c):
        """Fill [x0, x1) x [y0, y1)."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.set(x, y, c)

    def shape(self, inside, box, fill, edge=None, shade=None):
        """Fill every pixel for which inside(x, y) holds, within box.

        edge colours the pixels on the shape's rim (a 4-neighbour is outside),
        which gives each part its own darker outline in pixel-art style.
        shade(x, y, colour) may vary the fill per pixel.
        """
        x0, y0, x1, y1 = box
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                if not inside(x, y):
                    continue
                rim = edge is not None and not (
                    inside(x - 1, y) and inside(x + 1, y)
                    and inside(x, y - 1) and inside(x, y + 1))
                c = edge if rim else fill
                if shade is not None and not rim:
                    c = shade(x, y, c)
                if c is not None:
                    self.set(x, y, c)

    def blit(self, src, dx, dy):
        for y in range(src.h):
            for x in range(src.w):
                c = src.get(x, y)
                if c[3]:
                    self.set(dx + x, dy + y, c)

    # ---- writers -------------------------------------------------------
    def png_bytes(self, alpha):
        def chunk(kind, data):
            body = kind + data
            return (struct.pack(">I", len(data)) + body
                    + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)  # no per-row filter: keeps the writer trivial
            for x in range(self.w):
                c = self.get(x, y)
                raw.extend(c if alpha else c[:3])
        ihdr = struct.pack(">IIBBBBB", self.w, self.h, 8, 6 if alpha else 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))

    def bmp_bytes(self):
        """Uncompressed 24-bit bottom-up BMP; transparent pixels become black."""
        stride = (self.w * 3 + 3) & ~3
        pixels = bytearray()
        for y in range(self.h - 1, -1, -1):
            row = bytearray()
            for x in range(self.w):
                r, g, b, a = self.get(x, y)
                row.extend((b, g, r) if a else (0, 0, 0))
            row.extend(b"\0" * (stride - len(row)))
            pixels.extend(row)
        header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0,
                           len(pixels), 2835, 2835, 0, 0)
        return header + info + bytes(pixels)


def lerp(c0, c1, t):
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c0, c1))


def scale(c, k):
    return tuple(max(0, min(255, int(round(v * k)))) for v in c[:3])
