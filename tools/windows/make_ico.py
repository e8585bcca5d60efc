#!/usr/bin/env python3
"""Packs PNG pictures into one Windows icon (.ico); the icon format holds PNG images as they are.
    make_ico.py OUT.ico IN.png...
Each PNG must be square, at most 256 pixels wide. Standard library only."""
import struct
import sys


def png_size(data, path):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit("make_ico: %s is not a PNG" % path)
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        sys.exit("make_ico: %s is %dx%d, not square up to 256" % (path, width, height))
    return width


def main(out, inputs):
    images = []
    for path in inputs:
        with open(path, "rb") as fh:
            data = fh.read()
        images.append((png_size(data, path), data))
    images.sort(key=lambda image: image[0])
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        # Width and height 0 stand for 256; 32 bits per pixel, one plane.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    with open(out, "wb") as fh:
        fh.write(header + entries + blobs)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
