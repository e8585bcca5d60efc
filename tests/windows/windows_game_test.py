#!/usr/bin/env python3
"""The real netaporon.exe under wine64 on a private X desktop (Xvfb -displayfd + openbox).

    windows_game_test.py <case> --exe EXE --prefix WINEPREFIX --assets DIR --headless-shot EXE --hold-file EXE

Cases:
  title_pixels      the window's client area equals the headless run's title frame, pixel for pixel;
  assets_from_anywhere  started from an empty folder, the exe reads img/ and sound/ beside itself (the
                    same title) and its Log.txt names that folder; with one asset missing, Log.txt names
                    it and no box shows; alone, started from an empty folder, a message box says so once
                    (closed with Return), then the game runs on and Log.txt names each missing asset;
  log_folder        a read-only start folder puts Log.txt beside the program; a read-only program folder
                    too, in %LOCALAPPDATA%\\Netaporon; the first line says which and why;
  life_cycle        no audio device: the game runs silent (WASAPI's reason in the log); a left click
                    starts the visit; a second copy
                    exits with 255 while the first runs on; minimised it stands still, and a second
                    launch restores it and it goes on; Alt+F4 ends it with 0; Log.txt tells it all.
  high_dpi          at 192 DPI (200 %) the canvas shows at twice its size, every pixel a 2 x 2 block of
                    the headless title; a click at twice (320, 240) starts the visit;
  fullscreen        Alt+Enter covers the 1600 x 1200 screen with the canvas doubled in the middle, black
                    around it; a click on a plate there takes it (heard); F11 puts the window back as it was;
  fullscreen_fit    on a 1366 x 768 screen Alt+Enter shows the picture over the whole height (1024 x 768 at
                    x = 171), exactly the headless title as the shared presentation draws it; a click on a
                    plate takes it (heard); F11 gives the 1:1 window back;
  dpi_changed       WM_DPICHANGED sent in-process to the kit's window (dpi_changed_test.exe);
  sound_capture     with the audio output heard in real time: silence on the title, the music sample for
                    sample once the visit starts, and the take sound on top of it once a plate is taken;
  resting           minimised during a visit with the sound output open, the game and all of Wine's
                    processes in its prefix (its server included) use almost no CPU for 10 s and nothing
                    is heard; restored, the music goes on;
  reactivation      during a visit another program's window takes the focus and the game stands still;
                    activated again with the pointer parked elsewhere, the visit goes on;
  long_music        a seven-minute music (a generated 440 Hz tone at 22.05 kHz, decoded while it plays and
                    resampled), heard through a private PulseAudio server during a visit; a broken
                    se1.mp3 is named in Log.txt with why, and the plays' latency line is written at the end;
  receipt           one visit to the bill (about 65 s), then through the real GetSaveFileNameW dialog
                    (centred on the game window): a name without extension saves <name>.txt with the receipt's exact bytes, the voices
                    paused while the dialog is open (the checkout jingle, captured, stops under the
                    dialog and plays on after it); the dialog offers that path again and saving over
                    it answers the overwrite question; a receipt another program holds open without
                    sharing brings the error box, closed with Return, keeps its old bytes and is named
                    in the log with the reason; a left click goes on to the title.
Standard library only, plus tests/support/desktop.py.
"""
import argparse
import array
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))

from desktop import (HEIGHT, WIDTH, Desktop, ShotFailed, canvas_to_screen, differing_pixels, enlarge,  # noqa: E402
                     in_visit, in_visit_reduced, picture_box, png_to_rgb, sample_canvas, shrink, wait_until)
import desktop_tests as sounds  # noqa: E402  (finding the game's sounds in captured output)
import music_folder  # noqa: E402
import wine_cpu  # noqa: E402
from pulse import FRAME_BYTES, RATE, PulseCapture, tone_share  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def fail(message):
    raise AssertionError(message)


class WineDesktop(Desktop):
    """The desktop, with the game started as a Windows program in the build folder's prefix. Every Wine
    program of a case runs with the desktop's environment: the first one in a prefix starts its desktop
    process, which must have the display."""

    def __init__(self, args, width=1600, height=1200):
        # By default room for the window at twice its size.
        super().__init__(args.assets, width=width, height=height)
        self.args = args

    def start_exe(self, workdir=None, stderr=subprocess.DEVNULL):
        program = [os.path.join(HERE, "wine.sh"), self.args.prefix, "run", self.args.exe]
        return self.start_game(program=program, workdir=workdir, stderr=stderr)


def headless_title(d, args, room=None):
    """The title frame of a headless run of the same game core (the MinGW-built tool, under Wine); with
    room (width, height), as a screen of that size shows it (the shared presentation, black around it)."""
    folder = tempfile.mkdtemp(prefix="headless-", dir=d.tmp)
    for name in ("img", "sound"):
        os.symlink(os.path.join(args.assets, name), os.path.join(folder, name))
    shape = ["--room", "%dx%d" % room] if room else []
    subprocess.run([os.path.join(HERE, "wine.sh"), args.prefix, "run", args.headless_shot] + shape +
                   [folder, os.path.join(folder, "title-"), "5"], env=d.env, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    expected = png_to_rgb(os.path.join(folder, "title-5.png"))
    width, height = room or (640, 480)
    if len(expected) != width * height * 3:
        fail("the headless title is not %d x %d" % (width, height))
    return expected


def sound_output(d):
    """What the desktop's programs play, heard in real time for as long as the desktop lasts: a private
    PulseAudio server recorded by parec (Wine plays into it through winepulse), read as 16-bit stereo at
    44.1 kHz. ALSA's file output is not used: it takes samples as fast as they come, and a program that keeps
    only a short queue on the device (as the game does, for a prompt sound) starves it."""
    capture = PulseCapture(d.tmp).__enter__()
    d.processes.append(capture.process)  # Stopped with the desktop; the script then stops its server.
    d.env.update(capture.env())
    return capture


RUN_BYTES = 256 * FRAME_BYTES  # About 6 ms.


def sound_runs(sound):
    """Runs of RUN_BYTES from `sound` (16-bit stereo) that are plainly not silence, every 40 ms or so."""
    runs = []
    for at in range(0, len(sound) - RUN_BYTES + 1, 7 * RUN_BYTES):
        run = sound[at:at + RUN_BYTES]
        if max(abs(v) for v in array.array("h", run)) > 1000:
            runs.append(run)
    if not runs:
        fail("the sound has nothing loud enough to be told apart from silence")
    return runs


def heard_any(heard, runs):
    """Whether any of the runs is in what was heard, sample for sample."""
    return any(run in heard for run in runs)


def decoded(d, args, name):
    """The game's sound `name` as its mixer holds it (16-bit stereo), decoded by the kit under Wine."""
    out = os.path.join(d.tmp, name + ".raw")
    subprocess.run([os.path.join(HERE, "wine.sh"), args.prefix, "run", args.decoder,
                    os.path.join(args.assets, "sound", name + ".mp3"), out], env=d.env, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out, "rb") as fh:
        return fh.read()


def case_title_pixels(d, args):
    expected = headless_title(d, args)
    game = d.start_exe()
    game.wait_window(timeout=30)
    game.wait_pixels(expected, 15, "the headless title in the real window")


def case_life_cycle(d, args):
    game = d.start_exe()
    window = game.wait_window(timeout=30)
    game.wait_still(15, "the title")
    wait_until(lambda: "running silently" in game.log(), 10, "the log to say the game runs silent")

    game.click(320, 240)
    game.wait_frame(in_visit, 10, "the visit to start after a left click")

    # A second copy in the same session leaves at once, before touching the first one's log.
    log_before = game.log()
    second = d.start_exe(workdir=game.workdir)
    status = second.wait_exit(30)
    if status != 255:
        fail("the second copy exited with %d, not 255" % status)
    if not game.log().startswith(log_before):
        fail("the second copy rewrote the first one's log")
    first = game.shot()
    game.wait_frame(lambda p: p != first, 5, "the first copy to go on drawing")

    # Minimised, the game stands still with its voices paused; launched again, it is restored and goes on.
    d.xdotool("windowminimize", "--sync", window)
    wait_until(lambda: "window inactive: paused" in game.log(), 10, "the game to stand still when minimised")
    again = d.start_exe(workdir=game.workdir)
    if again.wait_exit(30) != 255:
        fail("a second copy started while the first was minimised did not exit with 255")
    wait_until(lambda: "window active again: resumed" in game.log(), 10,
               "the minimised game to be restored by a second launch")
    if "_NET_WM_STATE_HIDDEN" in d.run(["xprop", "-id", window, "_NET_WM_STATE"]):
        fail("the first copy still shows as minimised")
    # The window may still be on its way back to its size when the log says so.
    first = game.wait_frame(lambda p: True, 5, "the restored window's picture")
    game.wait_frame(lambda p: p != first, 5, "the visit to go on drawing")

    d.xdotool("key", "--clearmodifiers", "alt+F4")
    status = game.wait_exit(15)
    if status != 0:
        fail("Alt+F4 ended the game with %d, not 0" % status)
    log = game.log(missing_ok=False)
    for line in ("initialised", "audio device unavailable: running silently", "first frame presented",
                 "shut down"):
        if line not in log:
            fail("Log.txt lacks %r:\n%s" % (line, log))
    # WASAPI, tried first, says why it could not open (with no device: the default endpoint's error).
    if not re.search(r"WASAPI unavailable: [^\r\n]+ \(0x[0-9a-f]{8}\)", log):
        fail("Log.txt does not say why WASAPI could not open:\n" + log)
    if not all(entry.split(":", 1)[0].isdigit() for entry in log.split("\r\n") if entry):
        fail("every log line starts with the milliseconds since start:\n" + log)


def case_reactivation(d, args):
    game = d.start_exe()
    window = game.wait_window(timeout=30)
    game.wait_still(15, "the title")
    game.click(320, 240)
    game.wait_frame(in_visit, 10, "the visit to start after a left click")

    # Another program's window takes the focus: the game stands still.
    d.start(["xmessage", "-geometry", "+1300+1000", "other"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    other = wait_until(lambda: d.run(["xdotool", "search", "--onlyvisible", "--classname", "xmessage"],
                                     check=False).split(), 10, "the other program's window")[0]
    d.xdotool("windowactivate", "--sync", other)
    wait_until(lambda: "window inactive: paused" in game.log(), 10, "the game to stand still")

    # Activated again (as by the taskbar or Alt+Tab) with the pointer parked elsewhere: no input reaches
    # the game's window, yet the visit goes on.
    d.xdotool("mousemove", "--sync", 1500, 1100)
    d.xdotool("windowactivate", "--sync", window)
    wait_until(lambda: "window active again: resumed" in game.log(), 5, "the game to go on when activated")
    first = game.shot()
    game.wait_frame(lambda p: p != first, 5, "the visit to go on drawing")
    game.close_by_alt_f4()


# CPU seconds the prefix's processes may use in 10 s at rest, all together: a thread spinning uses 10 s,
# an output left running with its feeder waking every few milliseconds 0.6 s; at rest Wine's own device
# host alone ticks on (about 0.1 s).
REST_SECONDS = 10
REST_CPU_BOUND = 0.35


def case_resting(d, args):
    capture = sound_output(d)
    game = d.start_exe()
    window = game.wait_window(timeout=30)
    game.wait_still(15, "the title")
    wait_until(lambda: "audio open" in game.log(), 10, "the log to say the audio output is open")
    game.click(320, 240)
    game.wait_frame(in_visit, 10, "the visit to start")
    wait_until(lambda: any(capture.read()[-RATE * FRAME_BYTES // 10:]), 10, "the music in the audio output")

    d.xdotool("windowminimize", "--sync", window)
    wait_until(lambda: "window inactive: paused" in game.log(), 10, "the game to stand still when minimised")
    time.sleep(1)  # What was queued plays out; the device stops.
    before, heard_from = wine_cpu.per_process(args.prefix), len(capture.read())
    time.sleep(REST_SECONDS)
    after, heard = wine_cpu.per_process(args.prefix), capture.read()[heard_from:]
    used = {pid: cpu - (before[pid][1] if pid in before else 0.0) for pid, (_, cpu) in after.items()}
    if sum(used.values()) > REST_CPU_BOUND:
        fail("minimised for %d s, the prefix's processes used %.2f s of CPU (at most %.1f):\n%s"
             % (REST_SECONDS, sum(used.values()), REST_CPU_BOUND,
                "\n".join("  %.2f s  %s" % (used[pid], after[pid][0]) for pid in sorted(used, key=used.get)[::-1])))
    if any(heard):
        fail("sound was heard while the game was minimised")

    d.xdotool("windowactivate", "--sync", window)
    wait_until(lambda: "window active again: resumed" in game.log(), 10, "the game to go on when restored")
    resumed_from = len(capture.read())
    wait_until(lambda: any(capture.read()[resumed_from:]), 5, "the music to go on after the rest")
    game.close_by_alt_f4()


def case_assets_from_anywhere(d, args):
    expected = headless_title(d, args)
    program = tempfile.mkdtemp(prefix="program-", dir=d.tmp)
    shutil.copy(args.exe, program)
    for name in ("img", "sound"):
        os.symlink(os.path.join(args.assets, name), os.path.join(program, name))
    exe = os.path.join(program, os.path.basename(args.exe))
    wine = [os.path.join(HERE, "wine.sh"), args.prefix, "run"]
    game = d.start_game(program=wine + [exe], workdir=tempfile.mkdtemp(prefix="elsewhere-", dir=d.tmp))
    game.wait_window(timeout=30)
    game.wait_pixels(expected, 15, "the title started from another folder")
    wait_until(lambda: "assets from the program's folder: " + windows_path(program) in game.log(), 10,
               "Log.txt to name the program's folder")
    d.xdotool("key", "--clearmodifiers", "alt+F4")
    if game.wait_exit(15) != 0:
        fail("the game started from another folder did not end cleanly")

    # Folders there but an asset missing: the log names it, and no box is shown.
    partial = tempfile.mkdtemp(prefix="partial-", dir=d.tmp)
    for name in ("img", "sound"):
        shutil.copytree(os.path.join(args.assets, name), os.path.join(partial, name))
    os.remove(os.path.join(partial, "img", "salmon.png"))
    game = d.start_exe(workdir=partial)
    game.wait_window(timeout=30)
    game.wait_still(15, "the title without its plate image")
    wait_until(lambda: "asset not loaded: img/salmon.png (missing)" in game.log(), 10,
               "Log.txt to name the missing img/salmon.png")
    if len(game.windows()) != 1:
        fail("a window besides the game's with one asset missing: %s" % game.windows())
    d.xdotool("key", "--clearmodifiers", "alt+F4")
    if game.wait_exit(15) != 0:
        fail("the game with one asset missing did not end cleanly")

    # No folders anywhere: the message box once at start, dismissed with the keyboard; the game runs on
    # and the log names each asset it could not load.
    alone = tempfile.mkdtemp(prefix="alone-", dir=d.tmp)
    shutil.copy(args.exe, alone)
    start = tempfile.mkdtemp(prefix="empty-", dir=d.tmp)
    game = d.start_game(program=wine + [os.path.join(alone, os.path.basename(args.exe))], workdir=start)
    box = game.wait_dialog(lambda w, title: title == sounds.NO_ASSETS_CAPTION, 30, "the box about img and sound")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
        d.save_screen(os.path.join(args.shots, "no-assets-box-wine.png"))
    d.xdotool("windowactivate", "--sync", box)
    d.xdotool("key", "Return")
    wait_until(lambda: box not in game.windows(), 10, "the box to close on Return")
    game.wait_window(timeout=30)
    game.wait_still(15, "the title after the box")
    for asset in sounds.ASSETS:
        wait_until(lambda: "asset not loaded: %s (missing)" % asset in game.log(), 10,
                   "Log.txt to name the missing %s" % asset)
    d.xdotool("key", "--clearmodifiers", "alt+F4")
    if game.wait_exit(15) != 0:
        fail("the game without assets did not end cleanly")


def case_log_folder(d, args):
    """Log.txt beside the program when the start folder cannot be written (a read-only mount, as C:\\ is
    for a player), in %LOCALAPPDATA%\\Netaporon when the program's folder cannot be either; the first line
    says which and why."""
    if os.geteuid() != 0:
        print("SKIP log_folder: a read-only mount needs root")
        sys.exit(77)
    wine = [os.path.join(HERE, "wine.sh"), args.prefix, "run"]

    def program_in(folder):
        shutil.copy(args.exe, folder)
        for name in ("img", "sound"):
            os.symlink(os.path.join(args.assets, name), os.path.join(folder, name))

    writable = tempfile.mkdtemp(prefix="program-", dir=d.tmp)
    program_in(writable)
    users = os.path.join(args.prefix, "drive_c", "users")
    state = [os.path.join(users, user, "AppData", "Local", "Netaporon") for user in os.listdir(users)]
    for folder in state:
        shutil.rmtree(folder, ignore_errors=True)
    mounts = []
    try:
        start = sounds.ReadOnlyFolder(os.path.join(d.tmp, "ro-start"))
        mounts.append(start)
        read_only = sounds.ReadOnlyFolder(os.path.join(d.tmp, "ro-program"), program_in)
        mounts.append(read_only)
        for what, program, expected in (
                ("start folder read-only", writable,
                 "Log.txt beside the program: %s (the start folder %s cannot take it: Permission denied)"
                 % (windows_path(writable), windows_path(start.path))),
                ("both read-only", read_only.path, None)):
            game = d.start_game(program=wine + [os.path.join(program, os.path.basename(args.exe))],
                                workdir=start.path)
            game.workdir = writable
            game.wait_window(timeout=30)
            game.wait_still(15, "the title")
            d.xdotool("key", "--clearmodifiers", "alt+F4")
            if game.wait_exit(15) != 0:
                fail("%s: the game did not end cleanly" % what)
            if expected is None:
                logs = [os.path.join(f, "Log.txt") for f in state if os.path.exists(os.path.join(f, "Log.txt"))]
                if len(logs) != 1:
                    fail("%s: no Log.txt in the user's AppData\\Local\\Netaporon (%s)" % (what, state))
                game.workdir = os.path.dirname(logs[0])
                expected = ("Log.txt in the user's state folder: C:\\users\\%s\\AppData\\Local\\Netaporon (the start folder "
                            "%s cannot take it: Permission denied; the program's folder %s cannot take it: "
                            "Permission denied)" % (logs[0].split(os.sep)[-5], windows_path(start.path),
                                                    windows_path(read_only.path)))
            first = game.log().split("\r\n")[0].partition(":")[2]
            if first != expected:
                fail("%s: the log's first line is %r, not %r" % (what, first, expected))
            os.remove(os.path.join(game.workdir, "Log.txt"))
    finally:
        for mount in reversed(mounts):
            mount.close()
        for folder in state:
            shutil.rmtree(folder, ignore_errors=True)


def start_fullscreen(d):
    """The game started on its title, then Alt+Enter until it covers the screen; returns the game and where
    its window was."""
    game = d.start_exe()
    window = game.wait_window(timeout=30)
    game.wait_still(15, "the title")
    before = game.geometry()
    d.xdotool("windowactivate", "--sync", window)
    d.xdotool("key", "alt+Return")
    wait_until(lambda: game.geometry() == (0, 0, d.width, d.height), 10, "the window to cover the screen")
    return game, before


def take_and_leave_fullscreen(d, args, game, before, capture, sounds_heard, canvas, at, tolerance=0):
    """In fullscreen during a visit: a click on a plate takes it (heard); F11 then puts the window back as
    it was, the visit going on in it; Alt+F4 ends the game cleanly."""
    music, take = sounds_heard
    wait_until(lambda: sounds.music_start(capture.read(), music) is not None, 5, "the music in the audio output")
    sounds.take_a_plate(game, capture, music, take, os.path.join(args.assets, "img", "salmon.png"), shot=canvas,
                        at=at, tolerance=tolerance)
    d.xdotool("key", "F11")
    wait_until(lambda: game.geometry() == before, 10, "the window back where it was, as it was")
    game.wait_frame(in_visit, 10, "the visit in the window again")
    d.xdotool("key", "--clearmodifiers", "alt+F4")
    if game.wait_exit(15) != 0:
        fail("the game did not end cleanly after fullscreen")


def case_fullscreen(d, args):
    capture = sound_output(d)
    music, take = decoded(d, args, "bgm"), decoded(d, args, "se1")
    game, before = start_fullscreen(d)
    scale, x, y = 2, (d.width - 2 * WIDTH) // 2, (d.height - 2 * HEIGHT) // 2

    def doubled(full):
        pixels = shrink(full, scale, d.width, x, y)
        return pixels if enlarge(pixels, scale, d.width, d.height, x, y) == full else None

    def settled():
        try:
            return doubled(game.shot_sized(d.width, d.height)) is not None
        except ShotFailed:
            return False
    wait_until(settled, 10, "the canvas doubled in the middle of the screen with black around it")

    def canvas():
        pixels = doubled(game.shot_sized(d.width, d.height))
        if pixels is None:
            fail("the fullscreen view is not the canvas doubled with black around it")
        return pixels
    game.click(x + 2 * 320, y + 2 * 240)
    wait_until(lambda: in_visit(canvas()), 10, "the visit to start after a click in fullscreen")
    take_and_leave_fullscreen(d, args, game, before, capture, (music, take), canvas,
                              lambda cx, cy: (x + 2 * cx + 1, y + 2 * cy + 1))


def case_dpi_changed(d, args):
    # Started beside the game's folders, as a player starts the game: without them the kit would first
    # stop at its box about the missing folders.
    for name in ("img", "sound"):
        if not os.path.exists(os.path.join(d.tmp, name)):
            os.symlink(os.path.join(args.assets, name), os.path.join(d.tmp, name))
    result = subprocess.run([os.path.join(HERE, "wine.sh"), args.prefix, "run", args.dpi_test], env=d.env,
                            cwd=d.tmp, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    output = result.stdout.decode(errors="replace")
    print(output, end="")
    if result.returncode != 0 or "FAIL" in output or output.count("ok:") != 5:
        fail("the window did not follow WM_DPICHANGED:\n" + output)


def wine_reg(d, args, *reg_args):
    subprocess.run([os.path.join(HERE, "wine.sh"), args.prefix, "run", "reg"] + list(reg_args), env=d.env,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def halved(raw, width, height):
    """Every 2 x 2 block of a doubled picture as one pixel; None when a block is not one colour."""
    out = bytearray()
    for y in range(0, height, 2):
        row, below = raw[y * width * 3:(y + 1) * width * 3], raw[(y + 1) * width * 3:(y + 2) * width * 3]
        for x in range(0, width * 3, 6):
            pixel = row[x:x + 3]
            if row[x + 3:x + 6] != pixel or below[x:x + 3] != pixel or below[x + 3:x + 6] != pixel:
                return None
            out += pixel
    return bytes(out)


def case_high_dpi(d, args):
    expected = headless_title(d, args)
    desktop_key = "HKCU\\Control Panel\\Desktop"
    wine_reg(d, args, "add", desktop_key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "192", "/f")
    try:
        game = d.start_exe()
        window = game.wait_window(timeout=30)
    finally:
        wine_reg(d, args, "delete", desktop_key, "/v", "LogPixels", "/f")
    info = d.run(["xwininfo", "-id", window])
    size = tuple(int(line.split(":")[1]) for line in info.splitlines() if line.strip().startswith(("Width", "Height")))
    if size != (1280, 960):
        fail("at 200 %% the client area is %s, not 1280 x 960" % (size,))

    def doubled_shot():
        raw = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], env=d.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20).stdout
        return halved(raw, 1280, 960) if len(raw) == 1280 * 960 * 3 else None
    wait_until(lambda: doubled_shot() == expected, 15, "the headless title shown at twice its size")
    game.click(640, 480)
    wait_until(lambda: (lambda p: p is not None and in_visit(p))(doubled_shot()), 10,
               "a click at twice the canvas centre to start the visit")


def case_sound_capture(d, args):
    capture = sound_output(d)
    music, take = decoded(d, args, "bgm"), decoded(d, args, "se1")
    game = d.start_exe()
    game.wait_window(timeout=30)
    game.wait_still(15, "the title")
    wait_until(lambda: "audio open" in game.log(), 10, "the log to say the audio output is open")
    time.sleep(0.5)
    if any(capture.read()):
        fail("sound played on the title screen")
    game.click(320, 240)
    game.wait_frame(in_visit, 10, "the visit to start")
    wait_until(lambda: sounds.music_start(capture.read(), music) is not None, 5, "the music in the audio output")
    sounds.take_a_plate(game, capture, music, take, os.path.join(args.assets, "img", "salmon.png"))
    d.xdotool("key", "--clearmodifiers", "alt+F4")
    if game.wait_exit(15) != 0:
        fail("the game did not end cleanly")


def case_long_music(d, args):
    folder = music_folder.game_folder(args.assets, d.tmp, 420, 22050, broken=("se1.mp3",))
    with PulseCapture(d.tmp) as capture:
        game = d.start_game(program=[os.path.join(HERE, "wine.sh"), args.prefix, "run", args.exe], workdir=folder,
                            env=capture.env())
        game.wait_window(timeout=30)
        game.wait_still(15, "the title")
        game.click(320, 240)
        game.wait_frame(in_visit, 10, "the visit to start")
        visit_from = len(capture.read())
        wait_until(lambda: len(capture.read()) - visit_from >= 3 * RATE * FRAME_BYTES, 10, "three seconds heard")
        share, level = tone_share(capture.read()[visit_from:][-2 * RATE * FRAME_BYTES:], music_folder.TONE_HZ)
        if share < 0.9 or level < 3000:
            fail("the music's tone is not what was heard (%.0f %% of it at %d Hz, RMS %.0f)"
                 % (100 * share, music_folder.TONE_HZ, level))
        if game.close_by_alt_f4(15) != 0:
            fail("the game did not end cleanly")
    log = game.log()
    refused = [line for line in log.split("\r\n") if "asset not loaded: " in line]
    if len(refused) != 1 or "se1.mp3 (" not in refused[0] or refused[0].endswith("()"):
        fail("Log.txt should name the broken se1.mp3 alone, with why:\n" + log)
    if not re.search(r"sound latency: worst [0-9.]+ ms, mean [0-9.]+ ms over [0-9]+ plays", log):
        fail("Log.txt lacks the plays' latency:\n" + log)


SAVE_TITLE = "ファイルを保存"
ERROR_TITLE = "エラー"


def expected_receipt(plates):
    """The receipt as the customer should get it, built here from the printed text."""
    tax = plates * 500 // 100
    lines = ["/" * 36, " " * 8 + "サーモン寿司" + " " * 16, "/" * 36, " " * 36,
             "100円皿*%d %d円" % (plates, 100 * plates) + " " * 22,
             "税 %d円" % tax + " " * 29,
             "計 %d円" % (100 * plates + tax) + " " * 29,
             " " * 36, "またのご来店をお待ちしております。" + " " * 2]
    return "".join(line + "\r\n" for line in lines).encode("cp932")


def windows_path(path):
    """The path as the game sees it: Wine's drive Z: is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def read_bytes(path):
    try:
        with open(path, "rb") as fh:
            return fh.read()
    except OSError:
        return None


def case_receipt(d, args):
    from desktop import on_bill
    saved = os.path.join(d.tmp, "saved")
    os.makedirs(saved)
    capture = sound_output(d)
    jingle = decoded(d, args, "se2")
    # Short runs of its first and last half second: on a busy machine the device may run dry for a moment,
    # which splits what is heard, but whole runs of 6 ms still turn up sample for sample.
    half_second = RATE // 2 * FRAME_BYTES
    jingle_head, jingle_tail = sound_runs(jingle[:half_second]), sound_runs(jingle[-half_second:])
    game = d.start_exe()
    game.wait_window(timeout=30)
    game.wait_still(15, "the title")
    game.click(320, 240)
    game.wait_frame(in_visit, 10, "the visit to start")
    # The jingle plays as the bill shows (about 2 s): the dialog is asked for as soon as it is heard, so
    # it opens while the jingle still sounds.
    searched = [0]

    def jingle_started():
        heard = capture.read()
        found = heard_any(heard[max(0, searched[0] - RUN_BYTES):], jingle_head)
        searched[0] = len(heard)
        return found
    wait_until(jingle_started, 90, "the checkout jingle in the audio output", interval=0.02)
    game.click(320, 240, button=3)  # On the bill: only there does a right click open the save dialog.
    receipt = expected_receipt(0)

    def open_dialog(title=SAVE_TITLE, known=()):
        def accept(window, name):
            if name == ERROR_TITLE and title != ERROR_TITLE:
                fail("an error box showed instead of " + title)
            return name == title and window not in known
        window = game.wait_dialog(accept, 15, "a window titled " + title)
        d.xdotool("windowactivate", "--sync", window)
        return window

    def wait_closed(window):
        wait_until(lambda: window not in game.windows(), 10, "window %s to close" % window)

    # 1. A name without extension: the dialog adds .txt; the receipt's exact bytes land there. The dialog
    #    stands centred on the game window (within its title bar's height), inside the screen.
    dialog = open_dialog()
    gx, gy, gw, gh = game.geometry()
    info = {k.strip(): v.strip() for k, _, v in (line.partition(":") for line in d.run(["xwininfo", "-id", dialog]).splitlines())}
    x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
    w, h = int(info["Width"]), int(info["Height"])
    if x < 0 or y < 0 or x + w > d.width or y + h > d.height or \
            max(abs(x + w / 2 - gx - gw / 2), abs(y + h / 2 - gy - gh / 2)) > 40:
        fail("the save dialog (%d,%d %dx%d) is not centred on the game (%d,%d %dx%d) inside the screen"
             % (x, y, w, h, gx, gy, gw, gh))
    wait_until(lambda: "voices paused" in game.log(), 5, "the voices to pause under the dialog")
    time.sleep(1.0)  # Whatever the device had queued plays out.
    paused_from = len(capture.read())
    time.sleep(2.0)  # Longer than the rest of the jingle.
    paused_to = len(capture.read())
    target = os.path.join(saved, "receipt")
    d.type_line(windows_path(target))
    wait_closed(dialog)
    heard = capture.read()
    if any(heard[paused_from:paused_to]):
        fail("sound went on while the save dialog was open")
    if heard_any(heard[:paused_to], jingle_tail):
        fail("the jingle ended before the dialog paused it: nothing shows the pause")
    wait_until(lambda: heard_any(capture.read()[paused_to:], jingle_tail), 5, "the jingle to play on after the dialog")
    wait_until(lambda: read_bytes(target + ".txt") == receipt, 10, "the receipt in receipt.txt")
    if os.path.exists(target):
        fail("a file without the extension was written too")

    # 2. The dialog offers that path again; saving over it asks first, and Yes rewrites it.
    with open(target + ".txt", "wb") as fh:
        fh.write(b"old")
    game.wait_still(10, "the bill again after the dialog")
    game.click(320, 240, button=3)
    dialog = open_dialog()
    d.xdotool("key", "Return")  # Takes the offered name.
    question = open_dialog(known=(dialog,))
    d.xdotool("key", "Return")  # Yes
    wait_closed(question)
    wait_closed(dialog)
    wait_until(lambda: read_bytes(target + ".txt") == receipt, 10, "the receipt rewritten over the old file")

    # 3. A receipt another program holds open without sharing: the error box, closed with Return; the log
    # says which file and why, and the old receipt is still there as it was.
    locked = os.path.join(saved, "locked.txt")
    with open(locked, "wb") as fh:
        fh.write(b"an older receipt")
    holder = d.start([os.path.join(HERE, "wine.sh"), args.prefix, "run", args.hold_file, windows_path(locked)],
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if holder.stdout.readline().strip() != b"held":
        fail("the helper could not hold the file")
    try:
        game.wait_still(10, "the bill again after the dialog")
        game.click(320, 240, button=3)
        dialog = open_dialog()
        d.type_line(windows_path(locked))
        question = open_dialog(known=(dialog,))  # The file exists: replace it?
        d.xdotool("key", "Return")
        box = open_dialog(ERROR_TITLE)
        d.xdotool("key", "Return")
        wait_closed(box)
    finally:
        holder.stdin.close()
        holder.wait(timeout=20)
    if "error box" not in game.log():
        fail("the log does not tell of the error box")
    if "file not written: " + windows_path(locked) + " (" not in game.log():
        fail("the log does not say which file was not written, and why")
    if read_bytes(locked) != b"an older receipt":
        fail("the receipt held by another program was not kept as it was")

    # 4. The game runs on: a left click on the bill goes back to the title, and it closes cleanly.
    game.wait_still(10, "the bill again after the error box")
    game.click(320, 240)
    game.wait_frame(lambda p: not on_bill(p) and not in_visit(p), 10, "the title after the bill")
    if "voices resumed" not in game.log():
        fail("the voices never resumed after the dialogs")
    d.xdotool("key", "--clearmodifiers", "alt+F4")
    if game.wait_exit(15) != 0:
        fail("the game did not end cleanly after the dialogs")


def case_fullscreen_fit(d, args):
    capture = sound_output(d)
    music, take = decoded(d, args, "bgm"), decoded(d, args, "se1")
    expected = headless_title(d, args, sounds.FIT_SCREEN)
    box = sounds.FIT_BOX
    game, before = start_fullscreen(d)

    def shot():
        try:
            return game.shot_sized(d.width, d.height)
        except ShotFailed:
            return None
    try:
        wait_until(lambda: shot() == expected, 10, "the presented title")
    except AssertionError:
        full = game.shot_sized(d.width, d.height)
        fail("fullscreen differs from the presented title in %d pixels; its picture lies at %s, not %s"
             % (differing_pixels(full, expected), picture_box(full, d.width, d.height), box))
    if os.environ.get("NETAPORON_SHOT_DIR"):
        d.save_screen(os.path.join(os.environ["NETAPORON_SHOT_DIR"], "wine-fullscreen-1366x768.png"))
    canvas = lambda: sample_canvas(game.shot_sized(d.width, d.height), d.width, box)  # noqa: E731
    game.click(*canvas_to_screen(box, 320, 240))
    wait_until(lambda: in_visit_reduced(canvas()), 10, "the visit to start after a click in fullscreen")
    take_and_leave_fullscreen(d, args, game, before, capture, (music, take), canvas,
                              lambda cx, cy: canvas_to_screen(box, cx, cy), tolerance=48)


CASES = {"title_pixels": case_title_pixels, "assets_from_anywhere": case_assets_from_anywhere,
         "log_folder": case_log_folder,
         "life_cycle": case_life_cycle, "high_dpi": case_high_dpi, "fullscreen": case_fullscreen,
         "fullscreen_fit": case_fullscreen_fit,
         "dpi_changed": case_dpi_changed, "sound_capture": case_sound_capture, "receipt": case_receipt,
         "long_music": case_long_music,
         "reactivation": case_reactivation, "resting": case_resting}


# Cases on a screen other than the default 1600 x 1200. The prefix's server keeps the screen size its
# first program saw for as long as it runs, so such a case has the server ended before and after it.
SCREENS = {"fullscreen_fit": sounds.FIT_SCREEN}


def stop_prefix(args):
    subprocess.run([os.path.join(HERE, "wine.sh"), args.prefix, "stop"], check=False, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--headless-shot")
    parser.add_argument("--hold-file")
    parser.add_argument("--decoder")
    parser.add_argument("--dpi-test")
    parser.add_argument("--shots", help="where a failing case leaves a picture of the screen")
    args = parser.parse_args()
    args.exe, args.prefix, args.assets = (os.path.abspath(p) for p in (args.exe, args.prefix, args.assets))
    args.hold_file = args.hold_file and os.path.abspath(args.hold_file)
    args.headless_shot = args.headless_shot and os.path.abspath(args.headless_shot)
    args.dpi_test = args.dpi_test and os.path.abspath(args.dpi_test)
    started = time.monotonic()
    screen = SCREENS.get(args.case)
    if screen:
        stop_prefix(args)
    try:
        with WineDesktop(args, *(screen or ())) as d:
            try:
                CASES[args.case](d, args)
            except BaseException:
                if args.shots:
                    os.makedirs(args.shots, exist_ok=True)
                    d.save_screen(os.path.join(args.shots, args.case + "-failed.png"))
                raise
    finally:
        if screen:
            stop_prefix(args)
    print("windows %s: passed in %.1f s" % (args.case, time.monotonic() - started))


if __name__ == "__main__":
    main()
