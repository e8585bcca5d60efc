#!/usr/bin/env python3
"""The receipt saved through the real GTK dialogs of the real game, on a private X desktop.

One visit is played to the bill (about 65 s, nothing taken), then on the bill:
  1. right click: the save dialog; a name without extension is typed; the receipt lands as <name>.txt;
  2. right click: the dialog offers that path again; saving over it asks to replace it; Yes rewrites it;
  3. right click, Escape: nothing saved, no error box;
  4. right click: a path that cannot be written; the error box shows and closes with Return;
  5. left click: back to the title, so the frame loop ran on after every dialog; the focus came back to the
     game each time (at most a moment's pause as "inactive" while the window manager hands it back), and
     it ends cleanly on SIGTERM.

Xvfb (-displayfd) + openbox + xdotool + ImageMagick (tests/support/desktop.py); Python's standard library
only. Screenshots of the dialogs go to --shots.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from desktop import Desktop, in_visit, on_bill, wait_until  # noqa: E402

SAVE_TITLE = "ファイルを保存"
ERROR_TITLE = "エラー"
# A Japanese desktop: GTK's own texts follow LANGUAGE (C.UTF-8 is the only UTF-8 locale here).
JAPANESE = {"GDK_BACKEND": None, "LANG": None, "NO_AT_BRIDGE": "1", "LC_ALL": "C.UTF-8", "LANGUAGE": "ja"}


def expected_receipt(plates):
    """The receipt as the customer should get it, built here from the printed text."""
    tax = plates * 500 // 100
    lines = ["/" * 36, " " * 8 + "サーモン寿司" + " " * 16, "/" * 36, " " * 36,
             "100円皿*%d %d円" % (plates, 100 * plates) + " " * 22,
             "税 %d円" % tax + " " * 29,
             "計 %d円" % (100 * plates + tax) + " " * 29,
             " " * 36, "またのご来店をお待ちしております。" + " " * 2]
    return "".join(line + "\r\n" for line in lines).encode("cp932")


class ReceiptRun:
    def __init__(self, desktop, stderr_path):
        self.d = desktop
        self.saved = os.path.join(desktop.tmp, "saved")
        os.makedirs(self.saved)
        self.stderr = open(stderr_path, "wb")
        self.game = desktop.start_game(stderr=self.stderr)  # The staged assets, with a Log.txt of its own.
        self.game.wait_window()
        self.process = self.game.process

    def frame(self, predicate, timeout, what):
        return self.game.wait_frame(predicate, timeout, what, interval=0.25)

    def click(self, button):
        self.game.click(320, 240, button)

    def wait_dialog(self, title, known=()):
        """A new visible window of the game with this title; returns its id, focused."""
        def accept(window, name):
            if name == ERROR_TITLE and title != ERROR_TITLE:
                raise AssertionError("an error box showed instead of " + title)
            return name == title and window not in known
        window = self.game.wait_dialog(accept, 10, "a window titled " + title)
        self.d.xdotool("windowfocus", "--sync", window)
        return window

    def wait_closed(self, window):
        wait_until(lambda: window not in self.d.windows(self.process.pid), 10, "window %s to close" % window)

    def wait_file(self, path, contents):
        def read():
            try:
                with open(path, "rb") as fh:
                    return fh.read() == contents
            except OSError:
                return False
        wait_until(read, 10, "%s to hold the receipt" % path)


def receipt_through_real_dialogs(d, run, args):
    receipt = expected_receipt(0)

    run.game.wait_still(15, "a steady title screen")  # Settled: a click just as it takes focus is dropped.
    run.frame(lambda p: not in_visit(p) and not on_bill(p), 10, "the title")
    run.click(1)
    run.frame(in_visit, 10, "a visit to start")
    run.frame(on_bill, 150, "the bill after the visit")
    d.save_screen(os.path.join(args.shots, "receipt-bill.png"))

    # 1. A name without extension gets ".txt".
    run.click(3)
    chooser = run.wait_dialog(SAVE_TITLE)
    d.save_screen(os.path.join(args.shots, "receipt-save-dialog.png"))
    target = os.path.join(run.saved, "receipt")
    d.type_line(target)
    run.wait_closed(chooser)
    run.wait_file(target + ".txt", receipt)
    if os.path.exists(target):
        raise AssertionError("the receipt was also saved without its extension")

    # 2. The same path is offered again; replacing it is asked about once, and Yes rewrites it.
    with open(target + ".txt", "wb") as fh:
        fh.write(b"old")
    run.click(3)
    chooser = run.wait_dialog(SAVE_TITLE)
    d.xdotool("key", "Return")  # Saves under the offered name.
    question = run.wait_dialog(SAVE_TITLE, known=(chooser,))
    d.save_screen(os.path.join(args.shots, "receipt-replace-question.png"))
    d.xdotool("key", "alt+y")
    run.wait_closed(chooser)
    run.wait_file(target + ".txt", receipt)
    if question in d.windows(run.process.pid):
        raise AssertionError("the replace question stayed open")

    # 3. Cancel: nothing written, no error box (the next dialog would meet it in wait_dialog).
    os.remove(target + ".txt")
    run.click(3)
    chooser = run.wait_dialog(SAVE_TITLE)
    d.xdotool("key", "Escape")
    run.wait_closed(chooser)

    # 4. A target that cannot be opened: the error box, closed with Return.
    run.click(3)
    chooser = run.wait_dialog(SAVE_TITLE)
    d.type_line("/proc/receipt")
    box = run.wait_dialog(ERROR_TITLE)
    d.save_screen(os.path.join(args.shots, "receipt-error-box.png"))
    d.xdotool("key", "Return")
    run.wait_closed(box)
    if os.listdir(run.saved):
        raise AssertionError("files were left behind: %s" % os.listdir(run.saved))

    # 5. The game runs on: a left click returns to the title.
    run.click(1)
    run.frame(lambda p: not on_bill(p) and not in_visit(p), 10, "the title after the bill")
    log = run.game.log(missing_ok=False)
    if not focus_came_back(log):
        raise AssertionError("the game paused as inactive after a dialog:\n" + log)
    run.process.send_signal(signal.SIGTERM)
    code = run.game.wait_exit(10)
    if code != 0:
        raise AssertionError("the game ended with %d" % code)


def focus_came_back(log, blip_ms=250):
    """Whether every pause for inactivity in the log ("<ms>:<text>" lines) ended within blip_ms. A dialog
    closing may take the focus from the game for a moment while the window manager hands it back; a game
    left waiting for it would stay paused."""
    paused_at = None
    for line in log.splitlines():
        stamp, _, text = line.partition(":")
        if text.startswith("window inactive"):
            paused_at = int(stamp)
        elif text.startswith("window active again") and paused_at is not None:
            if int(stamp) - paused_at > blip_ms:
                return False
            paused_at = None
    return paused_at is None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game-dir", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "import"):
        if shutil.which(tool) is None:
            print("missing tool: " + tool)
            return 1
    os.makedirs(args.shots, exist_ok=True)
    with Desktop(args.game_dir, width=1280, height=1024, env=JAPANESE) as d:
        stderr = os.path.join(d.tmp, "game.stderr")
        try:
            run = ReceiptRun(d, stderr)
            receipt_through_real_dialogs(d, run, args)
        except BaseException as error:
            try:
                d.save_screen(os.path.join(args.shots, "receipt-failure.png"))
            except (OSError, subprocess.SubprocessError):
                pass
            if not isinstance(error, AssertionError):
                raise
            print("FAILED:", error)
            if os.path.exists(stderr):
                print("game stderr:\n" + open(stderr, errors="replace").read()[-4000:])
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
