#!/usr/bin/env python3
"""The packaged arm64 game, run under qemu-user on a private desktop, shows the amd64 game's title.

    emulated_title_test.py --deb FILE --native-headless-shot EXE [--save-shot PNG] -- EMULATOR [ARGS...]

The package is unpacked (dpkg-deb -x) into a temporary folder and its program started through the
emulator in a folder linking to the package's img/ and sound/, as the launcher does; the arm64 loader and
libraries are this machine's multiarch packages. Its window must show, pixel for pixel, the title that this
machine's own (amd64) headless run draws from the same pictures, and the game must have loaded every asset
and close with 0 on Alt+F4. --save-shot keeps the window's picture.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from desktop import HEIGHT, WIDTH, Desktop, Game, differing_pixels, png_to_rgb  # noqa: E402

PROGRAM = "usr/lib/games/netaporon/netaporon"
ASSETS = "usr/share/games/netaporon"
# Under emulation the game starts in some seconds; on a machine busy with other builds, many more.
WINDOW_TIMEOUT = 180
TITLE_TIMEOUT = 60


def fail(message):
    raise AssertionError(message)


def run(argv, timeout=120):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    if result.returncode != 0:
        fail("%s exited with %d:\n%s" % (" ".join(argv), result.returncode, result.stdout.decode(errors="replace")))
    return result.stdout.decode(errors="replace")


def machine(path):
    """The ELF header's machine name of a program (readelf reads every architecture's)."""
    for line in run(["readelf", "-h", path]).splitlines():
        key, _, value = line.strip().partition(":")
        if key == "Machine":
            return value.strip()
    fail("readelf shows no machine for %s" % path)


def game_folder(base, root, name):
    """A folder with img/ and sound/ linking to the unpacked package's, as the launcher makes."""
    folder = os.path.join(base, name)
    os.makedirs(folder)
    for assets in ("img", "sound"):
        os.symlink(os.path.join(root, ASSETS, assets), os.path.join(folder, assets))
    return folder


def native_title(args, base, root):
    folder = game_folder(base, root, "native")
    if "AArch64" in machine(args.native_headless_shot):
        fail("%s is an arm64 program: the reference must be this machine's own" % args.native_headless_shot)
    run([args.native_headless_shot, folder, os.path.join(folder, "title-"), "5"], timeout=60)
    pixels = png_to_rgb(os.path.join(folder, "title-5.png"))
    if len(pixels) != WIDTH * HEIGHT * 3:
        fail("the native headless title is not 640 x 480")
    return pixels


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--native-headless-shot", required=True)
    parser.add_argument("--save-shot")
    parser.add_argument("emulator", nargs="+")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    if not os.path.isfile(args.deb):
        print("FAIL: no package at %s (build it with ./package arm64)" % args.deb)
        return 1
    if not os.access(args.native_headless_shot, os.X_OK):
        print("FAIL: no native headless_shot at %r (tools/arm64/test.sh builds build/tools/headless_shot)"
              % args.native_headless_shot)
        return 1

    base = tempfile.mkdtemp(prefix="netaporon-arm64-")
    try:
        root = os.path.join(base, "package")
        run(["dpkg-deb", "-x", args.deb, root])
        program = os.path.join(root, PROGRAM)
        if machine(program) != "AArch64":
            fail("the package's program is for %s, not AArch64" % machine(program))
        expected = native_title(args, base, root)

        folder = game_folder(base, root, "player")
        with Desktop(os.path.join(root, ASSETS)) as d:
            started = time.monotonic()
            game = Game(d, d.start(args.emulator + [program], workdir=folder, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL), folder)
            game.wait_window(WINDOW_TIMEOUT)
            print("window after %.1f s under %s" % (time.monotonic() - started, " ".join(args.emulator)))
            try:
                game.wait_frame(lambda p: p == expected, TITLE_TIMEOUT, "the amd64 title in the arm64 game's window")
            except AssertionError:
                fail("the arm64 game's window differs from the amd64 headless title in %d pixels"
                     % differing_pixels(game.shot(), expected))
            print("title: the same %d x %d pixels as the amd64 game's" % (WIDTH, HEIGHT))
            if args.save_shot:
                d.run(["import", "-window", game.window, args.save_shot])
            log = game.log()
            if "asset not loaded" in log:
                fail("the arm64 game could not load an asset:\n%s" % log)
            status = game.close_by_alt_f4(timeout=30)
            if status != 0:
                fail("Alt+F4 ended the arm64 game with %d, not 0" % status)
    except AssertionError as error:
        print("FAIL: %s" % error)
        return 1
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
