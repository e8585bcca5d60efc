#!/usr/bin/env python3
"""Regenerate every picture, icon and sound of the game into an assets folder.

    python3 tools/assets/make_assets.py [assets dir]   (default: <repo>/assets)

Output is byte-for-byte reproducible: drawing uses fixed seeds, and the MP3s
come from Debian's `lame` with fixed settings (it writes no time stamps).
"""
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import images  # noqa: E402
import sounds  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "assets"))

# Same settings for every sound: mono 44.1 kHz CBR, and the LAME/Xing header
# (kept: no -t) so decoders can trim the encoder delay and loop the tune cleanly.
LAME = ["lame", "--quiet", "-m", "m", "-b", "96", "--noreplaygain", "--id3v2-only",
        "--ta", "Netaporon", "--tl", "Netaporon", "--tg", "Game"]


def write(path, data):
    with open(path, "wb") as fh:
        fh.write(data)
    print("wrote %-28s %8d bytes" % (os.path.relpath(path), len(data)))


def encode(samples, path, title):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        sounds.write_wav(wav, samples)
        subprocess.run(LAME + ["--tt", title, wav, path], check=True)
    print("wrote %-28s %8d bytes" % (os.path.relpath(path), os.path.getsize(path)))


def main(out):
    img = os.path.join(out, "img")
    snd = os.path.join(out, "sound")
    ico = os.path.join(out, "icons")
    web = os.path.join(out, "web")
    for d in (img, snd, ico, web):
        os.makedirs(d, exist_ok=True)

    write(os.path.join(img, "lane.png"), images.lane().png_bytes(alpha=False))
    write(os.path.join(img, "salmon.png"), images.salmon().png_bytes(alpha=True))
    write(os.path.join(img, "Logo.bmp"), images.logo().bmp_bytes())
    write(os.path.join(img, "close.bmp"), images.close_sign().bmp_bytes())
    write(os.path.join(img, "Effect.bmp"), images.effect().bmp_bytes())

    # The game's icon for desktops, docks and the window, in the usual theme sizes.
    for size, icon in images.icons():
        write(os.path.join(ico, "netaporon_%d.png" % size), icon.png_bytes(alpha=True))
    # The web page's install icons, apart: the desktop builds take every file in icons/.
    for size, icon in images.web_icons():
        write(os.path.join(web, "netaporon_%d.png" % size), icon.png_bytes(alpha=True))

    encode(sounds.se_take(), os.path.join(snd, "se1.mp3"), "Take")
    encode(sounds.se_checkout(), os.path.join(snd, "se2.mp3"), "Checkout")
    encode(sounds.bgm(), os.path.join(snd, "bgm.mp3"), "Conveyor Belt Shuffle")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_OUT)
