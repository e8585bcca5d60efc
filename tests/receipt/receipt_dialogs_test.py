#!/usr/bin/env python3
"""The receipt saved through the real GTK dialogs of the real game, on a private X desktop.

One visit is played to the bill (about 65 s, nothing taken), then on the bill:
  1. right click: the save dialog; a name without extension is typed; the receipt lands as <name>.txt;
  2. right click: the dialog offers that path again; saving over it asks to replace it; Yes rewrites it;
  3. right click, Escape: nothing saved, no error box;
  4. right click: a path that cannot be written; the error box shows and closes with Return;
  5. left click: back to the title, so the frame loop ran on after every dialog; the game never paused
     as "inactive" (the focus came back to it each time), and it ends cleanly on SIGTERM.

Xvfb (-displayfd) + openbox + xdotool + ImageMagick; Python's standard library only. Screenshots of the
dialogs go to --shots.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 640, 480
SAVE_TITLE = "ファイルを保存"
ERROR_TITLE = "エラー"


class TimedOut(AssertionError):
    pass


def wait_until(condition, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimedOut("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(interval)


def expected_receipt(plates):
    """The receipt as the customer should get it, built here from the printed text."""
    tax = plates * 500 // 100
    lines = ["/" * 36, " " * 8 + "サーモン寿司" + " " * 16, "/" * 36, " " * 36,
             "100円皿*%d %d円" % (plates, 100 * plates) + " " * 22,
             "税 %d円" % tax + " " * 29,
             "計 %d円" % (100 * plates + tax) + " " * 29,
             " " * 36, "またのご来店をお待ちしております。" + " " * 2]
    return "".join(line + "\r\n" for line in lines).encode("cp932")


def white_pixels(pixels, x1, y1, x2, y2):
    return sum(pixels[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3] == b"\xff\xff\xff"
               for y in range(y1, y2) for x in range(x1, x2))


def on_bill(pixels):
    """The bill's two white click hints stand at rows 96..128, where a visit shows only lane wood."""
    return white_pixels(pixels, 0, 96, 200, 128) > 200


def in_visit(pixels):
    """A visit prints its white clock in the top strip; the title has none there."""
    return white_pixels(pixels, 0, 0, 80, 16) > 20


class Desktop:
    """Xvfb and openbox on a display of their own; everything started is stopped on leaving."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.processes = []
        home = os.path.join(tmp, "home")
        runtime = os.path.join(tmp, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "GDK_BACKEND", "LANG"):
            self.env.pop(name, None)
        # A Japanese desktop: GTK's own texts follow LANGUAGE (C.UTF-8 is the only UTF-8 locale here).
        self.env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", SDL_AUDIODRIVER="dummy",
                        LC_ALL="C.UTF-8", LANGUAGE="ja")

    def __enter__(self):
        try:
            read_end, write_end = os.pipe()
            self.processes.append(subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True))
            os.close(write_end)
            number = b""
            with os.fdopen(read_end, "rb") as reader:
                while not number.endswith(b"\n"):
                    chunk = reader.read(1)
                    if not chunk:
                        raise AssertionError("Xvfb did not report its display")
                    number += chunk
            self.env["DISPLAY"] = ":" + number.decode().strip()
            self.start(["openbox", "--sm-disable"])
            wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                       self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                       10, "openbox to manage the display")
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        return False

    def start(self, argv, **popen):
        popen.setdefault("stdout", subprocess.DEVNULL)
        popen.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(argv, env=self.env, start_new_session=True, **popen)
        self.processes.append(process)
        return process

    def run(self, argv, check=True, timeout=20):
        result = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError("%s failed: %s" % (" ".join(argv), result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace")

    def xdotool(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args])

    def windows(self, pid):
        """The visible windows of a process, as {id: title} (the UTF-8 _NET_WM_NAME)."""
        ids = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False).split()
        return {w: self.run(["xdotool", "getwindowname", w], check=False).strip() for w in ids}

    def shot(self, window):
        raw = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20).stdout
        if len(raw) != WIDTH * HEIGHT * 3:
            raise AssertionError("screenshot of %s has %d bytes, not 640x480 RGB" % (window, len(raw)))
        return raw

    def save_screen(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=20)


class ReceiptRun:
    def __init__(self, desktop, game_dir, tmp, shots):
        self.d = desktop
        self.shots = shots
        self.workdir = os.path.join(tmp, "game")
        self.saved = os.path.join(tmp, "saved")
        os.makedirs(self.workdir)
        os.makedirs(self.saved)
        for folder in ("img", "sound"):  # The staged assets, with a Log.txt of this run's own.
            os.symlink(os.path.join(game_dir, folder), os.path.join(self.workdir, folder))
        self.stderr = open(os.path.join(tmp, "game.stderr"), "wb")
        self.process = desktop.start([os.path.join(game_dir, "netaporon")], cwd=self.workdir, stderr=self.stderr)
        self.window = wait_until(self._game_window, 20, "the game's window")

    def _game_window(self):
        if self.process.poll() is not None:
            raise AssertionError("the game exited with %d" % self.process.returncode)
        found = self.d.windows(self.process.pid)
        return next(iter(found), None) if len(found) == 1 else None

    def frame(self, predicate, timeout, what):
        return wait_until(lambda: predicate(self.d.shot(self.window)), timeout, what, interval=0.25)

    def click(self, button):
        self.d.xdotool("mousemove", "--window", self.window, 320, 240, "click", button)

    def wait_dialog(self, title, known=()):
        """A new visible window of the game with this title; returns its id, focused."""
        def find():
            if self.process.poll() is not None:
                raise AssertionError("the game exited with %d" % self.process.returncode)
            found = self.d.windows(self.process.pid)
            if ERROR_TITLE in found.values() and title != ERROR_TITLE:
                raise AssertionError("an error box showed instead of " + title)
            return next((w for w, name in found.items() if name == title and w not in known), None)
        window = wait_until(find, 10, "a window titled " + title)
        self.d.xdotool("windowfocus", "--sync", window)
        return window

    def wait_closed(self, window):
        wait_until(lambda: window not in self.d.windows(self.process.pid), 10, "window %s to close" % window)

    def type_path(self, path):
        self.d.xdotool("key", "ctrl+a")  # The name field starts with the offered name selected or empty.
        self.d.xdotool("type", "--delay", 20, path)
        time.sleep(0.5)  # The completion popup would swallow an earlier Return.
        self.d.xdotool("key", "Return")

    def wait_file(self, path, contents):
        def read():
            try:
                with open(path, "rb") as fh:
                    return fh.read() == contents
            except OSError:
                return False
        wait_until(read, 10, "%s to hold the receipt" % path)

    def log(self):
        with open(os.path.join(self.workdir, "Log.txt"), "rb") as fh:
            return fh.read().decode("cp932", "replace")


def receipt_through_real_dialogs(d, args, tmp):
    run = ReceiptRun(d, os.path.abspath(args.game_dir), tmp, args.shots)
    receipt = expected_receipt(0)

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
    run.type_path(target)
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
    run.type_path("/proc/receipt")
    box = run.wait_dialog(ERROR_TITLE)
    d.save_screen(os.path.join(args.shots, "receipt-error-box.png"))
    d.xdotool("key", "Return")
    run.wait_closed(box)
    if os.listdir(run.saved):
        raise AssertionError("files were left behind: %s" % os.listdir(run.saved))

    # 5. The game runs on: a left click returns to the title.
    run.click(1)
    run.frame(lambda p: not on_bill(p) and not in_visit(p), 10, "the title after the bill")
    log = run.log()
    if "inactive" in log:
        raise AssertionError("the game paused as inactive after a dialog:\n" + log)
    run.process.send_signal(signal.SIGTERM)
    try:
        code = run.process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise TimedOut("the game did not end within 10 s of SIGTERM")
    if code != 0:
        raise AssertionError("the game ended with %d" % code)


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
    tmp = tempfile.mkdtemp(prefix="netaporon-receipt-")
    try:
        with Desktop(tmp) as d:
            try:
                receipt_through_real_dialogs(d, args, tmp)
            except BaseException:
                try:
                    d.save_screen(os.path.join(args.shots, "receipt-failure.png"))
                except (OSError, subprocess.SubprocessError):
                    pass
                raise
    except AssertionError as error:
        print("FAILED:", error)
        stderr = os.path.join(tmp, "game.stderr")
        if os.path.exists(stderr):
            print("game stderr:\n" + open(stderr, errors="replace").read()[-4000:])
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
