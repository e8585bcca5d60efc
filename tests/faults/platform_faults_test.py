#!/usr/bin/env python3
"""The real game against a hostile platform, on a private X desktop (tests/support/desktop.py):

  lock_folder   XDG_RUNTIME_DIR missing, a plain file, or not writable: no single-instance guard, but the
                game runs, says so in its log, and closes with 0.
  readonly_cwd  a working folder (holding the program) it cannot write: no Log.txt there, the visit still
                runs, closing gives 0 (where the log goes instead is desktop.log_folder's case).
  close_visit   the window closed (WM_DELETE_WINDOW) during a visit: exit 0, the log ends "shut down".
  close_dialog  the window closed while the save dialog is up: the dialog stays until answered, the
                receipt chosen there is written whole, then the game ends with 0 and a complete log.

    platform_faults_test.py <case>... --game-dir DIR --send-close EXE

No display, no audio device, a second copy and Alt+F4 are the desktop tests' cases (tests/desktop).
The unwritable cases run the game as user nobody (setpriv): root writes anywhere.
"""
import argparse
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from desktop import Desktop, in_visit, on_bill, region  # noqa: E402

NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def fail(message):
    raise AssertionError(message)


class Run:
    """One copy of the game in a folder of its own holding a copy of the staged game and its assets."""

    def __init__(self, d, args, name, as_nobody=False, env=None, folder_mode=0o777):
        self.d = d
        self.folder = os.path.join(d.tmp, name)
        os.makedirs(self.folder)
        for part in ("img", "sound", "netaporon"):
            source = os.path.join(args.game_dir, part)
            (shutil.copytree if os.path.isdir(source) else shutil.copy2)(source, os.path.join(self.folder, part))
        os.chmod(d.tmp, 0o755)  # Reachable by nobody.
        for root, dirs, files in os.walk(self.folder):
            for entry in dirs + files:
                os.chmod(os.path.join(root, entry), 0o755)
        os.chmod(self.folder, folder_mode)
        program = (NOBODY if as_nobody else []) + [os.path.join(self.folder, "netaporon")]
        self.stderr = open(os.path.join(d.tmp, name + ".stderr"), "wb")
        self.game = d.start_game(env=env, workdir=self.folder, program=program, stderr=self.stderr)
        self.game.wait_window()

    def log(self):
        return self.game.log()

    def send_close(self, args):
        self.d.run([args.send_close, self.game.window])

    def start_visit(self):
        self.game.wait_still(15, "a steady title screen")
        self.game.click(320, 240)
        return self.game.wait_frame(in_visit, 10, "a visit after a left click")

    def expect_exit_zero(self, what, timeout=5):
        status = self.game.wait_exit(timeout)
        if status != 0:
            fail("%s: the game exited with %d, not 0" % (what, status))


def lock_folder(d, args):
    plain_file = os.path.join(d.tmp, "not-a-folder")
    open(plain_file, "w").close()
    locked = os.path.join(d.tmp, "locked-runtime")
    os.makedirs(locked, mode=0o555)
    os.chmod(locked, 0o555)
    for name, runtime, as_nobody in (("missing", os.path.join(d.tmp, "no-such-folder"), False),
                                     ("file", plain_file, False),
                                     ("unwritable", locked, True)):
        run = Run(d, args, "lock-" + name, as_nobody=as_nobody, env={"XDG_RUNTIME_DIR": runtime})
        run.start_visit()
        if "instance lock unavailable" not in run.log():
            fail("XDG_RUNTIME_DIR %s: the log does not say the lock was unavailable:\n%s" % (name, run.log()))
        run.send_close(args)
        run.expect_exit_zero("XDG_RUNTIME_DIR " + name)


def readonly_cwd(d, args):
    run = Run(d, args, "readonly", as_nobody=True, folder_mode=0o555)
    first = run.start_visit()
    run.game.wait_frame(lambda p: region(p, 0, 0, 80, 16) != region(first, 0, 0, 80, 16), 5, "the visit's clock to run")
    if os.path.exists(os.path.join(run.folder, "Log.txt")):
        fail("a Log.txt appeared in a folder the game cannot write")
    run.send_close(args)
    run.expect_exit_zero("unwritable working folder")


def close_visit(d, args):
    run = Run(d, args, "close-visit")
    run.start_visit()
    run.send_close(args)
    run.expect_exit_zero("closed during a visit", timeout=3)
    lines = run.log().strip().splitlines()
    if not lines or not lines[-1].endswith(":shut down"):
        fail("the log does not end with the shut-down line:\n" + run.log())


def close_dialog(d, args):
    run = Run(d, args, "close-dialog")
    run.start_visit()
    run.game.wait_frame(on_bill, 240, "the bill at the end of the visit")  # A visit lasts about 65 s.
    run.game.click(320, 240, button=3)
    chooser = run.game.wait_dialog(lambda window, title: True, 15, "the save dialog")
    run.send_close(args)
    time.sleep(1)
    if run.game.process.poll() is not None:
        fail("the game ended with %d while its save dialog was still open" % run.game.process.returncode)
    target = os.path.join(d.tmp, "saved-receipt")
    d.xdotool("windowfocus", "--sync", chooser)
    d.type_line(target)
    run.expect_exit_zero("closed during the save dialog", timeout=10)
    try:
        with open(target + ".txt", "rb") as fh:
            receipt = fh.read().decode("cp932")
    except OSError as error:
        fail("the receipt chosen in the dialog was not written: %s" % error)
    lines = receipt.split("\r\n")
    if len(lines) != 10 or lines[-1] != "" or "100円皿*0 0円" not in receipt:
        fail("the receipt is not whole:\n%r" % receipt)
    if not run.log().strip().splitlines()[-1].endswith(":shut down"):
        fail("the log does not end with the shut-down line:\n" + run.log())


CASES = {f.__name__: f for f in (lock_folder, readonly_cwd, close_visit, close_dialog)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cases", nargs="+", choices=sorted(CASES))
    parser.add_argument("--game-dir", required=True)
    parser.add_argument("--send-close", required=True)
    args = parser.parse_args()
    for name in args.cases:
        with Desktop(args.game_dir) as d:
            started = time.monotonic()
            CASES[name](d, args)
            print("%s: passed in %.1f s" % (name, time.monotonic() - started))


if __name__ == "__main__":
    main()
