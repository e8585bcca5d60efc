#!/usr/bin/env python3
"""The save dialog and the error box of the real game as a player meets them, on a 1024 x 768 desktop.

One visit is played to the bill (about 65 s, nothing taken), then at once, while the checkout jingle plays:
  1. right click: the save dialog, at a size that leaves room on the screen, centred on the game window;
     the jingle stands still (silence in the captured output) while it is open; it opened in the player's
     documents folder (set in user-dirs.dirs): a bare name lands there;
  2. right click, a path that cannot be written: the error box; silence under it; closing it lets the
     jingle go on.
With --scaled, the same visit on a 1366 x 768 laptop screen at GDK_SCALE=2 (683 x 384 for GTK, too small
for the chooser at twice its size): the chooser lies inside the screen, centred on the game, and its Save
button, clicked with the mouse, saves the receipt (--screen, --gdk-scale and --xft-dpi try other desktops).

Xvfb (-displayfd) + openbox + xdotool (tests/support/desktop.py); the sound is heard through a private
PulseAudio server (tests/support/pulse.py), which carries silence in real time while the game's output
rests closed under a dialog.
"""
import argparse
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from desktop import Desktop, ShotFailed, in_visit, on_bill, shrink, wait_until  # noqa: E402
from pulse import PulseCapture  # noqa: E402

SAVE_TITLE = "ファイルを保存"
ERROR_TITLE = "エラー"
SCREEN_W, SCREEN_H = 1024, 768
FRAME_BYTES = 4                       # Stereo 16-bit frames, as the mixer writes them.
BYTES_PER_SECOND = 44100 * FRAME_BYTES


def fail(message):
    raise AssertionError(message)


def geometry(d, window):
    """(x, y, width, height) of a window's client area on the screen."""
    values = {}
    for line in d.run(["xdotool", "getwindowgeometry", "--shell", window]).splitlines():
        name, _, value = line.partition("=")
        values[name] = int(value) if value.lstrip("-").isdigit() else value
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


class Capture:
    def __init__(self, path):
        self.path = path

    def read(self):
        try:
            with open(self.path, "rb") as fh:
                return fh.read()
        except OSError:
            return b""

    def silent_while(self, what):
        """Fails unless a second of output, taken after the mix has caught up, is all silence."""
        time.sleep(0.4)  # What was mixed before the pause reaches the file.
        start = len(self.read())
        time.sleep(1.0)
        during = self.read()[start:]
        if len(during) < BYTES_PER_SECOND // 2:
            fail("the audio output stopped under %s instead of carrying silence" % what)
        if any(during):
            fail("sound played under %s" % what)
        return len(self.read())


def dialogs(d, args):
    home = d.env["HOME"]
    papers = os.path.join(home, "Papers")  # Not the usual name: the folder must come from user-dirs.dirs.
    os.makedirs(papers)
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as fh:
        fh.write('XDG_DOCUMENTS_DIR="$HOME/Papers"\n')
    with PulseCapture(d.tmp) as pulse:
        play_to_dialogs(d, args, papers, Capture(pulse.path), pulse.env())


def play_to_dialogs(d, args, papers, capture, env):
    game = d.start_game(env=env)
    game.wait_window()

    def wait_dialog(title):
        def accept(window, name):
            if name == ERROR_TITLE and title != ERROR_TITLE:
                fail("an error box showed instead of " + title)
            return name == title
        window = game.wait_dialog(accept, 10, "a window titled " + title)
        d.xdotool("windowfocus", "--sync", window)
        return window

    def wait_closed(window):
        wait_until(lambda: window not in game.windows(), 10, "window %s to close" % window)

    game.wait_still(15, "a steady title screen")
    game.click(320, 240)
    game.wait_frame(in_visit, 10, "a visit to start")
    game.wait_frame(on_bill, 150, "the bill after the visit", interval=0.1)
    game.click(320, 240, button=3)  # At once: the jingle has most of its 1.8 s still to play.

    # 1. The dialog's size and place; silence under it; a bare name lands in the documents folder.
    chooser = wait_dialog(SAVE_TITLE)
    d.save_screen(os.path.join(args.shots, "dialog-first-save.png"))
    gx, gy, gw, gh = geometry(d, game.window)
    x, y, w, h = geometry(d, chooser)
    if not (480 <= w <= SCREEN_W * 0.9 and 360 <= h <= SCREEN_H * 0.9):
        fail("the save dialog is %d x %d on a %d x %d screen" % (w, h, SCREEN_W, SCREEN_H))
    off = (abs((x + w / 2) - (gx + gw / 2)), abs((y + h / 2) - (gy + gh / 2)))
    if max(off) > 40:
        fail("the save dialog (%d,%d %dx%d) is not centred on the game (%d,%d %dx%d)" % (x, y, w, h, gx, gy, gw, gh))
    capture.silent_while("the save dialog")
    d.type_line("bill")
    wait_closed(chooser)
    wait_until(lambda: os.path.exists(os.path.join(papers, "bill.txt")), 10, "bill.txt in the documents folder")

    # 2. At once again, while the jingle still plays: a path that cannot be written gives the error box;
    #    silence under it; the jingle goes on once it closes.
    game.click(320, 240, button=3)
    wait_dialog(SAVE_TITLE)
    d.type_line("/proc/bill")
    box = wait_dialog(ERROR_TITLE)
    paused_at = capture.silent_while("the error box")
    d.xdotool("key", "Return")
    wait_closed(box)
    wait_until(lambda: any(capture.read()[paused_at:]), 5, "the jingle to go on after the error box")

    game.process.send_signal(signal.SIGTERM)
    if game.wait_exit(10) != 0:
        fail("the game did not end cleanly")


LAPTOP_W, LAPTOP_H = 1366, 768
# Where GTK's Save button sits in the chooser at scale 1 (Adwaita, buttons at the bottom, as openbox gets
# them): its middle, from the dialog's bottom-right corner.
SAVE_FROM_RIGHT, SAVE_FROM_BOTTOM = 50, 28


def client_area(d, window):
    """(x, y, width, height) of a window's client area, from xwininfo (xdotool's position of a framed
    window can be the frame's)."""
    value = {}
    for line in d.run(["xwininfo", "-id", window]).splitlines():
        key, _, rest = line.strip().partition(":")
        value[key] = rest.strip()
    return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]), int(value["Width"]),
            int(value["Height"]))


def scaled(d, args):
    home = d.env["HOME"]
    papers = os.path.join(home, "Documents")
    os.makedirs(papers)
    env = {"GDK_SCALE": str(args.gdk_scale)} if args.gdk_scale else {}
    if args.xft_dpi:
        d.set_xft_dpi(args.xft_dpi)
    game = d.start_game(env=env)
    game.wait_window()
    # The game window shows the canvas at the desktop's whole scale where it fits.
    factor = wait_until(lambda: client_area(d, game.window)[2] // 640, 10, "the game window's size")

    def canvas(predicate):
        try:
            pixels = game.desktop.shot(game.window, 640 * factor, 480 * factor)
        except ShotFailed:
            return False
        return predicate(shrink(pixels, factor, 640 * factor) if factor > 1 else pixels)
    wait_until(lambda: canvas(any), 15, "the title screen")
    game.click(320 * factor, 240 * factor)
    wait_until(lambda: canvas(in_visit), 10, "a visit to start")
    wait_until(lambda: canvas(on_bill), 150, "the bill after the visit", interval=0.1)
    game.click(320 * factor, 240 * factor, button=3)
    chooser = game.wait_dialog(lambda window, name: name == SAVE_TITLE, 10, "the save dialog")
    time.sleep(0.5)  # Placed again once mapped.
    d.save_screen(os.path.join(args.shots, "dialog-gdk-scale-%d-dpi-%d-%dx%d.png"
                               % (args.gdk_scale or 1, args.xft_dpi or 96, d.width, d.height)))
    gx, gy, gw, gh = client_area(d, game.window)
    x, y, w, h = client_area(d, chooser)
    if x < 0 or y < 0 or x + w > d.width or y + h > d.height:
        fail("the save dialog (%d,%d %dx%d) runs past the %dx%d screen" % (x, y, w, h, d.width, d.height))
    off = (abs((x + w / 2) - (gx + gw / 2)), abs((y + h / 2) - (gy + gh / 2)))
    if max(off) > 40:
        fail("the save dialog (%d,%d %dx%d) is not centred on the game (%d,%d %dx%d)" % (x, y, w, h, gx, gy, gw, gh))
    if (args.gdk_scale == 2 and d.height < 2 * 427) != ("dialogs: shown at scale 1" in game.log()):
        fail("the log says the dialogs are shown at scale 1 where they fit, or not where they do not")
    d.xdotool("windowfocus", "--sync", chooser)
    d.xdotool("key", "ctrl+a")
    d.xdotool("type", "--delay", 40, "by-mouse")
    time.sleep(0.7)  # Past the completion popup.
    shown_at = 1 if "dialogs: shown at scale 1" in game.log() else max(1, args.gdk_scale)
    d.xdotool("mousemove", "--sync", x + w - SAVE_FROM_RIGHT * shown_at, y + h - SAVE_FROM_BOTTOM * shown_at)
    d.xdotool("click", 1)
    wait_until(lambda: chooser not in game.windows(), 10, "the dialog to close on a click on Save")
    # In the documents folder where the desktop names one, else in home.
    wait_until(lambda: any(os.path.exists(os.path.join(f, "by-mouse.txt")) for f in (papers, home)), 10,
               "by-mouse.txt saved")
    game.process.send_signal(signal.SIGTERM)
    if game.wait_exit(10) != 0:
        fail("the game did not end cleanly")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game-dir", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--scaled", action="store_true")
    parser.add_argument("--screen", default="%dx%d" % (LAPTOP_W, LAPTOP_H), help="with --scaled")
    parser.add_argument("--gdk-scale", type=int, default=2, help="with --scaled; 0 leaves GDK_SCALE unset")
    parser.add_argument("--xft-dpi", type=int, default=0, help="with --scaled")
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    size = tuple(int(n) for n in args.screen.split("x")) if args.scaled else (SCREEN_W, SCREEN_H)
    with Desktop(args.game_dir, width=size[0], height=size[1]) as d:
        try:
            (scaled if args.scaled else dialogs)(d, args)
        except AssertionError as error:
            d.save_screen(os.path.join(args.shots, "dialog-failure.png"))
            print("FAIL dialogs: %s" % error)
            return 1
    print("ok dialogs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
