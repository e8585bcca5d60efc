#!/usr/bin/env python3
"""The save dialog and the error box of the real game as a player meets them, on a 1024 x 768 desktop.

One visit is played to the bill (about 65 s, nothing taken), then at once, while the checkout jingle plays:
  1. right click: the save dialog, at a size that leaves room on the screen, centred on the game window;
     the jingle stands still (silence in the captured output) while it is open; it opened in the player's
     documents folder (set in user-dirs.dirs): a bare name lands there;
  2. right click, a path that cannot be written: the error box; silence under it; closing it lets the
     jingle go on.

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

from desktop import Desktop, in_visit, on_bill, wait_until  # noqa: E402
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game-dir", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    with Desktop(args.game_dir, width=SCREEN_W, height=SCREEN_H) as d:
        try:
            dialogs(d, args)
        except AssertionError as error:
            d.save_screen(os.path.join(args.shots, "dialog-failure.png"))
            print("FAIL dialogs: %s" % error)
            return 1
    print("ok dialogs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
