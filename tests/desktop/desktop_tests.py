#!/usr/bin/env python3
"""The real game on a private X desktop: what the player sees, clicks and hears.

    desktop_tests.py <case> --game-dir DIR --headless-shot EXE --decoder EXE

Each case starts its own Xvfb and openbox (see tests/support/desktop.py) and fails with a message saying
what was expected; everything it started is stopped again.
"""
import argparse
import array
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from desktop import (HEIGHT, WIDTH, Desktop, ShotFailed, canvas_to_screen, differing_pixels, enlarge,  # noqa: E402
                     in_visit_reduced, picture_box, png_to_rgb, region, sample_canvas, shrink, wait_until)
from pulse import PulseCapture, recorded_frames, tone_share  # noqa: E402

STRIP = 16           # Height of the clock strip at the top of a visit.
CLOCK_TEXT_W = 56    # "Left:59" is 7 single-byte characters of 8 px.
LANE_TOP = [120 * i + 16 for i in range(4)]  # Where plates are drawn on each lane.
WHITE = b"\xff\xff\xff"
SAMPLE_RATE = 44100
FRAME_BYTES = 4      # One stereo frame of signed 16-bit samples.


def fail(message):
    raise AssertionError(message)


def strip_of(pixels):
    return region(pixels, 0, 0, WIDTH, STRIP)


def in_visit(pixels):
    """A visit frame: white clock text in the strip's left end."""
    return WHITE in region(pixels, 0, 0, CLOCK_TEXT_W, STRIP)


def wait_title(game):
    """Waits until the title is shown and steady; returns it."""
    return game.wait_still(15, "a steady title screen")


def start_visit(game):
    game.click(320, 240)
    return game.wait_frame(in_visit, 5, "the clock strip of a visit after a left click")


def wait_log(game, text, timeout=5):
    wait_until(lambda: text in game.log(), timeout, "'%s' in the game's log" % text)


# ---- Sounds: what the game played, sample for sample ------------------------------------------------

class Capture:
    """SDL's disk audio driver writes the game's mixed output to a file in real time."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "audio.raw")

    def env(self):
        return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.path}

    def read(self):
        return recorded_frames(self.path)


def decoded(args, name):
    """The game's sound `name` decoded exactly as the game's mixer holds it."""
    out = os.path.join(tempfile.mkdtemp(prefix="decoded-"), name + ".raw")
    subprocess.run([args.decoder, os.path.join(args.game_dir, "sound", name + ".mp3"), out], check=True,
                   timeout=60)
    with open(out, "rb") as fh:
        return fh.read()


def music_start(captured, music):
    """Byte offset where the music begins in the capture (its first samples, found exactly), or None."""
    first = next((i for i in range(0, len(music), 2) if music[i:i + 2] != b"\0\0"), None)
    probe = music[first // FRAME_BYTES * FRAME_BYTES:][:8192]
    at = captured.find(probe)
    if at < 0:
        return None
    return at - first // FRAME_BYTES * FRAME_BYTES


def seconds(n_bytes):
    return n_bytes / (SAMPLE_RATE * FRAME_BYTES)


# ---- The cases ---------------------------------------------------------------------------------------

ASSETS = ("img/salmon.png", "img/lane.png", "img/Logo.bmp", "img/close.bmp", "img/Effect.bmp",
          "sound/bgm.mp3", "sound/se1.mp3", "sound/se2.mp3")


def headless_title(args, d, room=None):
    """The headless run's title frame, as RGB bytes; with room (width, height), as a screen of that size
    shows it (the shared presentation, black around it)."""
    folder = tempfile.mkdtemp(prefix="headless-", dir=d.tmp)
    for name in ("img", "sound"):
        os.symlink(os.path.join(args.game_dir, name), os.path.join(folder, name))
    shape = ["--room", "%dx%d" % room] if room else []
    subprocess.run([args.headless_shot] + shape + [folder, os.path.join(folder, "title-"), "5"], check=True,
                   timeout=60, stdout=subprocess.DEVNULL)
    expected = png_to_rgb(os.path.join(folder, "title-5.png"))
    width, height = room or (WIDTH, HEIGHT)
    if len(expected) != width * height * 3:
        fail("the headless title is not %d x %d" % (width, height))
    return expected


def title_pixels(args, d):
    """The real window shows the very pixels of the headless run's title frame."""
    expected = headless_title(args, d)
    game = d.start_game()
    game.wait_window()
    game.wait_pixels(expected, 10, "the headless title in the real window")


NO_ASSETS_CAPTION = "ネタポロン: img と sound がありません / img and sound not found"


def program_copy(args, folder, with_assets):
    """The game's program copied into `folder`, with links to img/ and sound/ beside it or alone."""
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(args.game_dir, "netaporon"), folder)
    if with_assets:
        for name in ("img", "sound"):
            os.symlink(os.path.join(args.game_dir, name), os.path.join(folder, name))
    return [os.path.join(folder, "netaporon")]


def dismiss_no_assets_box(args, d, game):
    """The box about the missing folders, centred on the game window, dismissed with the keyboard; the
    game then runs on. Returns the box's window id."""
    box = game.wait_dialog(lambda w, title: title == NO_ASSETS_CAPTION, 20, "the box about img and sound")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
        d.save_screen(os.path.join(args.shots, "no-assets-box-linux.png"))
    def area(window):
        info = {k.strip(): v.strip() for k, _, v in (line.partition(":") for line in
                                                     d.run(["xwininfo", "-id", window]).splitlines())}
        return [int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    main = [w for w in game.windows() if w != box]
    if len(main) != 1:
        fail("the game window is not up beside the box: %s" % game.windows())
    (x, y, w, h), (gx, gy, gw, gh) = area(box), area(main[0])
    if x < 0 or y < 0 or x + w > d.width or y + h > d.height or \
            max(abs(x + w / 2 - gx - gw / 2), abs(y + h / 2 - gy - gh / 2)) > 40:
        fail("the box (%d,%d %dx%d) is not centred on the game (%d,%d %dx%d) inside the screen"
             % (x, y, w, h, gx, gy, gw, gh))
    d.run(["xdotool", "windowfocus", "--sync", box])
    d.run(["xdotool", "key", "Return"])
    wait_until(lambda: box not in game.windows(), 10, "the box to close on Return")
    return box


def assets_from_anywhere(args, d):
    """Where the game finds img/ and sound/, and what it says when it finds them nowhere. Started from a
    folder without them it reads them beside the program (the same title as in its own folder, and the log
    names that folder), with no box. A program alone in an empty folder says so once in a message box,
    then runs on and logs each asset it could not load; folders that are there but lack an asset: the log
    only."""
    expected = headless_title(args, d)
    partial = tempfile.mkdtemp(prefix="partial-", dir=d.tmp)
    shutil.copytree(os.path.join(args.game_dir, "img"), os.path.join(partial, "img"))
    shutil.copytree(os.path.join(args.game_dir, "sound"), os.path.join(partial, "sound"))
    os.remove(os.path.join(partial, "img", "salmon.png"))
    alone = tempfile.mkdtemp(prefix="alone-", dir=d.tmp)
    cases = [  # what, start folder, program, box, log lines
        ("folders in the program's folder", tempfile.mkdtemp(prefix="elsewhere-", dir=d.tmp), None, False,
         ["assets from the program's folder: " + os.path.abspath(args.game_dir)]),
        ("one asset missing", partial, None, False, ["asset not loaded: img/salmon.png (missing)"]),
        ("no folders anywhere", tempfile.mkdtemp(prefix="empty-", dir=d.tmp), program_copy(args, alone, False), True,
         ["asset not loaded: %s (missing)" % asset for asset in ASSETS]),
    ]
    for what, start, program, box, lines in cases:
        try:
            game = d.start_game(workdir=start, program=program)
            if box:
                dismiss_no_assets_box(args, d, game)
            game.wait_window()
            title = wait_title(game)
            if what == "folders in the program's folder":
                game.wait_pixels(expected, 10, "the title started from another folder")
            if len(game.windows()) != 1:
                fail("a window besides the game's: %s" % game.windows())
            for line in lines:
                wait_log(game, line)
            if (NO_ASSETS_CAPTION in game.log()) or ("error box" in game.log()):
                fail("the log holds the box's text")
            if box and not any(title):
                fail("nothing on the title after the box")
            game.close_by_alt_f4()
        except AssertionError as error:
            raise AssertionError("%s: %s" % (what, error)) from None


class ReadOnlyFolder:
    """A folder on a tmpfs of its own, filled by `fill(path)` and then made read-only: even root cannot
    write there. Unmounted again at the end."""

    def __init__(self, path, fill=None):
        self.path = path
        os.makedirs(path)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", path], check=True,
                       stderr=subprocess.PIPE)
        if fill:
            fill(path)
        subprocess.run(["mount", "-o", "remount,ro", path], check=True)

    def close(self):
        subprocess.run(["umount", "-l", self.path], check=False)


def log_folder(args, d):
    """Log.txt goes to the start folder when it can be written there, else beside the program, else to
    $XDG_STATE_HOME/netaporon; its first line says which and why."""
    if os.geteuid() != 0:
        print("SKIP log_folder: a read-only mount needs root")
        sys.exit(77)
    state_home = os.path.join(d.tmp, "state")
    writable_program = os.path.join(d.tmp, "program")
    program_copy(args, writable_program, True)
    mounts = []
    try:
        start = ReadOnlyFolder(os.path.join(d.tmp, "ro-start"))
        mounts.append(start)
        ro_program = ReadOnlyFolder(os.path.join(d.tmp, "ro-program"), lambda p: program_copy(args, p, True))
        mounts.append(ro_program)
        open_start = tempfile.mkdtemp(prefix="start-", dir=d.tmp)
        cases = [  # what, start folder, program folder, where the log goes, first line
            ("start folder writable", open_start, writable_program, open_start,
             "Log.txt in the start folder: " + open_start),
            ("start folder read-only", start.path, writable_program, writable_program,
             "Log.txt beside the program: %s (the start folder %s cannot take it: Read-only file system)"
             % (writable_program, start.path)),
            ("both read-only", start.path, ro_program.path, os.path.join(state_home, "netaporon"),
             "Log.txt in the user's state folder: %s (the start folder %s cannot take it: Read-only file "
             "system; the program's folder %s cannot take it: Read-only file system)"
             % (os.path.join(state_home, "netaporon"), start.path, ro_program.path)),
        ]
        for what, workdir, program, where, first in cases:
            game = d.start_game(workdir=workdir, program=[os.path.join(program, "netaporon")],
                                env={"XDG_STATE_HOME": state_home})
            game.workdir = where  # Where Game.log() reads Log.txt.
            game.wait_window()
            wait_title(game)
            lines = game.log().split("\r\n")
            if lines[0].partition(":")[2] != first:
                fail("%s: the log's first line is %r, not %r" % (what, lines[0], first))
            game.close_by_alt_f4()
            wait_log(game, "shut down")
            for other in (open_start, writable_program, os.path.join(state_home, "netaporon")):
                if other != where and os.path.exists(os.path.join(other, "Log.txt")):
                    fail("%s: a Log.txt in %s too" % (what, other))
            os.remove(os.path.join(where, "Log.txt"))
    finally:
        for mount in reversed(mounts):
            mount.close()


def clicks(args, d):
    """A right click on the title does nothing; a left click starts a visit with its ticking, dimmed clock."""
    game = d.start_game()
    game.wait_window()
    title = wait_title(game)

    game.click(320, 240, button=3)
    deadline = time.monotonic() + 0.6
    while time.monotonic() < deadline:
        if game.shot() != title:
            fail("a right click changed the title screen")

    first = start_visit(game)
    if strip_of(first) == strip_of(title):
        fail("the top strip did not change when the visit started")
    # The strip is the lane background dimmed to half, the same background that shows undimmed in the
    # second lane's top rows (no plate reaches them).
    for y in range(STRIP):
        for x in range(CLOCK_TEXT_W + 8, WIDTH, 7):
            dim = first[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3]
            lit = first[((120 + y) * WIDTH + x) * 3:((120 + y) * WIDTH + x) * 3 + 3]
            if any(abs(c_dim - c_lit * 127 / 255) > 1.01 for c_dim, c_lit in zip(dim, lit)):
                fail("clock strip pixel (%d, %d) is %s, not half of the lane's %s" % (x, y, dim.hex(), lit.hex()))
    # The clock counts down: its text changes within a second or so, the rest of the strip stays.
    later = game.wait_frame(
        lambda p: region(p, 0, 0, CLOCK_TEXT_W, STRIP) != region(first, 0, 0, CLOCK_TEXT_W, STRIP),
        3, "the clock text to count down")
    if region(later, CLOCK_TEXT_W, 0, WIDTH, STRIP) != region(first, CLOCK_TEXT_W, 0, WIDTH, STRIP):
        fail("the clock strip changed outside the clock text")
    if not in_visit(later):
        fail("the clock text went away")


def focus_other_window(d, game):
    # Away from the game's window, so the screenshots show only the game.
    d.start(["xmessage", "-geometry", "+0+0", "other"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # xmessage sets no _NET_WM_PID: find it by its class.
    other = wait_until(lambda: d.run(["xdotool", "search", "--onlyvisible", "--classname", "xmessage"],
                                     check=False).split(), 10, "the other window")[0]
    d.run(["xdotool", "windowactivate", "--sync", other])


def minimise(d, game):
    d.run(["xdotool", "windowminimize", "--sync", game.window])


def music_resumed(captured, music):
    """Seconds of silence between where the music stopped and where it went on from that very sample, or
    None while the capture does not show that."""
    start = music_start(captured, music)
    played = len(captured) - start
    block = next((i for i in range(0, played, 4096) if captured[start + i:start + i + 4096] != music[i:i + 4096]),
                 None)
    if block is None:
        return None
    stop = next(i for i in range(block, block + 4096, FRAME_BYTES)
                if captured[start + i:start + i + FRAME_BYTES] != music[i:i + FRAME_BYTES])
    back = captured.find(music[stop:stop + 16384], start + stop + FRAME_BYTES)
    if back < 0 or any(captured[start + stop:back]):
        return None
    return seconds(back - (start + stop))


def inactive(args, d):
    """Inactive (focus on another window, or minimised), the visit stands still and the music pauses;
    active again, both go on, the music from where it stopped."""
    music = decoded(args, "bgm")
    for number, (how, make_inactive) in enumerate((("focus elsewhere", focus_other_window),
                                                   ("minimised", minimise))):
        # Heard through the sound server, which carries silence while the game's output rests closed.
        with PulseCapture(tempfile.mkdtemp(dir=d.tmp)) as capture:
            inactive_once(d, music, how, make_inactive, capture)


def inactive_once(d, music, how, make_inactive, capture):
    game = d.start_game(env=capture.env())
    game.wait_window()
    wait_title(game)
    start_visit(game)
    wait_until(lambda: music_start(capture.read(), music) is not None, 5, "the music in the audio output")

    before = game.shot()
    make_inactive(d, game)
    wait_log(game, "window inactive")
    time.sleep(0.3)  # Lets the sound mixed before the pause reach the file.
    frozen = game.shot() if how == "focus elsewhere" else None  # A minimised window shows nothing.
    paused_from = len(capture.read())
    time.sleep(1.2)  # Longer than a second of the clock: a running visit would show another number.
    if frozen is not None and game.shot() != frozen:
        fail("%s: the visit went on" % how)
    during = capture.read()[paused_from:]
    if seconds(len(during)) < 0.5:
        fail("%s: the audio output stopped instead of carrying silence" % how)
    if any(during):
        fail("%s: sound was playing while the window was inactive" % how)

    before = frozen or before
    d.run(["xdotool", "windowactivate", "--sync", game.window])
    wait_log(game, "window active again")
    # The frame loop was held in the event pump all along: its log lines stand the whole pause apart.
    stamps = {line.split(":", 1)[1].strip(): int(line.split(":", 1)[0])
              for line in game.log().splitlines() if ":" in line}
    held = (stamps["window active again: resumed"] - stamps["window inactive: paused"]) / 1000.0
    if held < 1.5:
        fail("%s: the game was held for only %.2f s" % (how, held))
    game.wait_frame(lambda p: p != before, 3, "the visit to go on after '%s'" % how)
    gap = wait_until(lambda: music_resumed(capture.read(), music), 5,
                     "the music to go on where it stopped after '%s'" % how)
    if gap < 1.2:
        fail("%s: the music paused for only %.2f s" % (how, gap))
    game.close_by_alt_f4()


def thread_use(pid):
    """Per thread of the process: (name, CPU ticks, times it was switched out)."""
    use = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as fh:
                name, rest = fh.read().rsplit(")", 1)
            with open("/proc/%d/task/%s/status" % (pid, tid)) as fh:
                switches = sum(int(line.split()[1]) for line in fh if "ctxt_switches" in line)
        except OSError:
            continue  # The thread ended.
        fields = rest.split()
        use[tid] = (name.split("(", 1)[1], int(fields[11]) + int(fields[12]), switches)
    return use


def resting(args, d):
    """Minimised for 10 s in a visit, with the music playing through a sound server, no thread of the game
    spins or polls: all together they use under 1 % of a core, and none wakes more than 5 times a
    second. (A player's laptop pays for either in battery.)"""
    music = decoded(args, "bgm")
    with PulseCapture(d.tmp) as capture:
        game = d.start_game(env=capture.env())
        game.wait_window()
        wait_title(game)
        start_visit(game)
        wait_until(lambda: music_start(capture.read(), music) is not None, 5, "the music in the audio output")
        minimise(d, game)
        wait_log(game, "window inactive")
        time.sleep(1)
        before, started = thread_use(game.pid), time.monotonic()
        time.sleep(10)
        after, elapsed = thread_use(game.pid), time.monotonic() - started
        game.close_by_alt_f4()
    ticks_per_second = os.sysconf("SC_CLK_TCK")
    cpu = sum(after[t][1] - before[t][1] for t in after if t in before) / ticks_per_second / elapsed * 100
    busy = ["%s (%d wake-ups, %d ticks)" % (after[t][0], after[t][2] - before[t][2], after[t][1] - before[t][1])
            for t in after if t in before and after[t][2] - before[t][2] > 5 * elapsed]
    if busy or cpu >= 1.0:
        fail("minimised for %.0f s the game used %.2f %% of a core; threads that kept waking: %s"
             % (elapsed, cpu, ", ".join(busy) or "none"))

def close_and_second_copy(args, d):
    """A second copy leaves at once with 255 while the first runs on, and brings the first back when it was
    minimised; Alt+F4 then closes the first with 0."""
    first = d.start_game()
    first.wait_window()
    title = wait_title(first)
    started = time.monotonic()
    second = d.start_game()
    status = second.wait_exit(5)
    if status != 255:
        fail("the second copy exited with %d, not 255" % status)
    if time.monotonic() - started > 2:
        fail("the second copy took %.1f s to give up" % (time.monotonic() - started))
    if first.process.poll() is not None:
        fail("the first copy ended when the second started")
    if first.shot() != title:
        fail("the first copy's window changed when the second started")
    start_visit(first)  # Still alive and answering.

    # Minimised, the first copy comes back when the player launches the game again.
    minimise(d, first)
    wait_log(first, "window inactive")
    if "_NET_WM_STATE_HIDDEN" not in d.run(["xprop", "-id", first.window, "_NET_WM_STATE"]):
        fail("the window manager did not minimise the first copy")
    again = d.start_game()
    if again.wait_exit(5) != 255:
        fail("a second copy started while the first was minimised did not exit with 255")
    wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in d.run(["xprop", "-id", first.window, "_NET_WM_STATE"]),
               5, "the minimised first copy to be restored by the second launch")
    wait_log(first, "window active again")
    active = d.run(["xdotool", "getactivewindow"], check=False).strip()
    if active != first.window:
        fail("the restored first copy is not the active window (%s is)" % active)
    first.wait_frame(in_visit, 5, "the visit to show again in the restored window")
    status = first.close_by_alt_f4()
    if status != 0:
        fail("Alt+F4 ended the game with %d, not 0" % status)


def no_display_or_audio(args, d):
    """No display: 255 at once. No audio device: the visit runs silently."""
    for display in (None, ":65000", "nonsense"):
        env = dict(d.env)
        env.pop("DISPLAY")
        if display is not None:
            env["DISPLAY"] = display
        started = time.monotonic()
        process = subprocess.run([os.path.join(args.game_dir, "netaporon")], cwd=tempfile.mkdtemp(dir=d.tmp),
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        took = time.monotonic() - started
        if process.returncode != 255 or took > 2:
            fail("with DISPLAY=%s the game exited with %d after %.1f s (want 255 within 2 s)"
                 % (display, process.returncode, took))

    game = d.start_game(env={"SDL_AUDIODRIVER": "no_such_driver"})
    game.wait_window()
    wait_title(game)
    first = start_visit(game)
    game.wait_frame(lambda p: strip_of(p) != strip_of(first), 3, "the silent visit to go on")
    wait_log(game, "audio unavailable")
    if game.close_by_alt_f4() != 0:
        fail("the silent game did not end with 0")


def quiet_terminal(args, d):
    """No sound device: the game says so in one line of its log and nothing at all on the terminal, through
    a visit and out again. ALSA is pointed at a card that does not exist, as on a machine without one."""
    conf = os.path.join(d.tmp, "asound.conf")
    with open(conf, "w") as fh:
        fh.write("pcm.!default { type hw card no_such_card }\nctl.!default { type hw card no_such_card }\n")
    errors = os.path.join(d.tmp, "stderr.txt")
    with open(errors, "wb") as stderr:
        game = d.start_game(env={"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": conf}, stderr=stderr)
        game.wait_window()
        wait_title(game)
        first = start_visit(game)
        game.wait_frame(lambda p: strip_of(p) != strip_of(first), 3, "the silent visit to go on")
        if game.process.poll() is not None:
            fail("the silent game ended by itself during the visit, with %d" % game.process.returncode)
        if game.close_by_alt_f4() != 0:
            fail("the silent game did not end with 0")
    with open(errors, "rb") as fh:
        written = fh.read()
    if written:
        fail("the game wrote to stderr:\n" + written.decode(errors="replace"))
    audio_lines = [line for line in game.log().splitlines() if "audio" in line]
    if len(audio_lines) != 1 or "running silently" not in audio_lines[0]:
        fail("the log should say once that the game runs silently, it says: %s" % audio_lines)


def window_icon(args, d):
    """The window carries the game's icon (_NET_WM_ICON), pixel for pixel the generated 64 px picture."""
    game = d.start_game()
    game.wait_window()
    wait_title(game)
    raw = d.run(["xprop", "-id", game.window, "-notype", "32c", "_NET_WM_ICON"], check=False)
    if "=" not in raw:
        fail("the window has no icon: %s" % raw.strip())
    numbers = [int(v) & 0xFFFFFFFF for v in raw.split("=", 1)[1].replace("\n", " ").replace(",", " ").split()]
    width, height, argb = numbers[0], numbers[1], numbers[2:]
    if (width, height) != (64, 64) or len(argb) < 64 * 64:
        fail("the window icon is %d x %d with %d pixels, want the 64 x 64 icon" % (width, height, len(argb)))
    rgba = png_to_rgb(args.icon, channels="rgba")
    expected = [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]
                for i in range(0, len(rgba), 4)]
    if argb[:64 * 64] != expected:
        fail("the window icon differs from %s in %d pixels" % (
            args.icon, sum(1 for a, b in zip(argb, expected) if a != b)))


def plate_probe(salmon, salmon_w, salmon_h):
    """(row, x, bytes): the longest run of fully opaque, non-black salmon pixels in one row, as drawn."""
    best = (0, 0, b"")
    for row in range(salmon_h):
        x = 0
        while x < salmon_w:
            end = x
            while end < salmon_w:
                px = salmon[(row * salmon_w + end) * 4:(row * salmon_w + end) * 4 + 4]
                if px[3] != 255 or px[:3] == b"\0\0\0":
                    break
                end += 1
            if end - x > len(best[2]) // 3:
                best = (row, x, b"".join(salmon[(row * salmon_w + k) * 4:(row * salmon_w + k) * 4 + 3]
                                         for k in range(x, end)))
            x = end + 1
    return best


def find_plate(pixels, probe, tolerance=0):
    """(lane, x) of a salmon plate fully inside the window, or None. With a tolerance (a canvas sampled
    from a smoothly reduced picture), nine in ten of the run's pixels within that much in every channel."""
    row, offset, run = probe
    for lane, top in enumerate(LANE_TOP):
        line = pixels[(top + row) * WIDTH * 3:(top + row + 1) * WIDTH * 3]
        if not tolerance:
            at = line.find(run)
            while at >= 0 and at % 3:
                at = line.find(run, at + 1)
            if at >= 0:
                return lane, at // 3 - offset
            continue
        count = len(run) // 3
        for x in range(0, WIDTH - count + 1):
            misses = 0
            for k in range(count):
                got, want = line[(x + k) * 3:(x + k) * 3 + 3], run[k * 3:k * 3 + 3]
                if any(abs(got[c] - want[c]) > tolerance for c in range(3)):
                    misses += 1
                    if misses * 10 > count:
                        break
            if misses * 10 <= count:
                return lane, x - offset
    return None


def take_a_plate(game, capture, music, take, salmon_png, shot=None, at=None, tolerance=0):
    """Clicks ahead of a plate until the take sound (as decoded, `take`) is heard. shot() gives the canvas
    as 640 x 480 RGB and at(x, y) turns canvas pixels into window pixels (by default the window is the
    canvas); tolerance is find_plate's."""
    shot = shot or game.shot
    at = at or (lambda x, y: (x, y))
    size = subprocess.run(["identify", "-format", "%w %h", salmon_png], stdout=subprocess.PIPE, check=True,
                          timeout=20).stdout.split()
    salmon_w, salmon_h = int(size[0]), int(size[1])
    probe = plate_probe(png_to_rgb(salmon_png, channels="rgba"), salmon_w, salmon_h)
    # Plates come rarely at first. Once one shows, click rapidly at a point ahead of it in its lane: a
    # plate covers any point it passes for several frames, so one of the clicks lands on it.
    take_first = next(i for i in range(0, len(take), 2) if take[i:i + 2] != b"\0\0")
    take_probe = array.array("h", take[take_first:take_first + 4000])

    def taken():
        plate = find_plate(shot(), probe, tolerance)
        if plate is None:
            return False
        lane, x = plate
        aim = max(8, x - 40)
        burst = int(1000 * min(5.0, (x + salmon_w - aim) / 120.0 + 0.3) / 30)
        game.click_burst(*at(aim, LANE_TOP[lane] + salmon_h // 2), burst, 30)
        time.sleep(0.2)
        return take_heard(capture.read(), music, take_probe)
    wait_until(taken, 40, "a plate to be taken with the take sound", interval=0.2)


def sound_capture(args, d):
    """The output holds the music once the visit starts, and the take sound once a plate is taken."""
    capture = Capture(d.tmp)
    music = decoded(args, "bgm")
    game = d.start_game(env=capture.env())
    game.wait_window()
    wait_title(game)
    if any(capture.read()):
        fail("sound played on the title screen")
    start_visit(game)
    wait_until(lambda: music_start(capture.read(), music) is not None, 5, "the music in the audio output")
    take_a_plate(game, capture, music, decoded(args, "se1"), os.path.join(args.game_dir, "img", "salmon.png"))


def sound_server_lost(args, d):
    """The sound server goes away in the middle of a visit: the visit goes on silently, the log says so
    once, and the game closes as usual."""
    music = decoded(args, "bgm")
    with PulseCapture(tempfile.mkdtemp(dir=d.tmp)) as capture:
        game = d.start_game(env=capture.env())
        game.wait_window()
        wait_title(game)
        start_visit(game)
        wait_until(lambda: music_start(capture.read(), music) is not None, 5, "the music in the audio output")
        if "the game's own stream" not in game.log():
            fail("the game did not play through its own PulseAudio stream: " + game.log())
        servers = subprocess.run(["pgrep", "-s", str(capture.process.pid), "-x", "pulseaudio"],
                                 stdout=subprocess.PIPE, text=True).stdout.split()
        if not servers:
            fail("no sound server to stop")
        for pid in servers:
            os.kill(int(pid), signal.SIGKILL)
        wait_log(game, "audio device lost")
        before = game.shot()
        game.wait_frame(lambda p: p != before, 3, "the visit to go on without its sound server")
        status = game.close_by_alt_f4()
    if status != 0:
        fail("the game ended with %s after its sound server went away" % status)
    lost = [line for line in game.log().splitlines() if "audio device lost" in line]
    if len(lost) != 1:
        fail("the loss should be logged once: %s" % lost)


TONE_HZ = 1000


def make_tone_mp3(path, seconds, rate=22050):
    """A mono MP3 of a steady 1 kHz tone at half scale. At 22050 Hz the game resamples it, and past three
    minutes it is decoded while it plays."""
    sox = subprocess.Popen(["sox", "-V1", "-n", "-r", str(rate), "-c", "1", "-b", "16", "-t", "wav", "-", "synth",
                            str(seconds), "sine", str(TONE_HZ), "vol", "0.5"], stdout=subprocess.PIPE)
    subprocess.run(["lame", "--quiet", "-b", "32", "-m", "m", "-", path], stdin=sox.stdout, check=True, timeout=60)
    sox.stdout.close()
    if sox.wait(timeout=10) != 0:
        fail("sox could not make the tone")


def long_music_and_refused_sounds(args, d):
    """Through a real sound server: seven minutes of music (a 1 kHz tone, decoded while it plays) is heard
    once a visit starts; sounds the game refuses are named in its log with why, and the game plays on."""
    folder = tempfile.mkdtemp(prefix="long-music-", dir=d.tmp)
    os.symlink(os.path.join(args.game_dir, "img"), os.path.join(folder, "img"))
    os.makedirs(os.path.join(folder, "sound"))
    make_tone_mp3(os.path.join(folder, "sound", "bgm.mp3"), 420)
    with open(os.path.join(args.game_dir, "sound", "se2.mp3"), "rb") as fh:
        se2 = fh.read()
    refused = {"se1.mp3": os.urandom(3000),   # Not a sound at all.
               "se2.mp3": se2[:120]}       # Cut off inside its ID3 tag, before any sound.
    for name, data in refused.items():
        with open(os.path.join(folder, "sound", name), "wb") as fh:
            fh.write(data)

    with PulseCapture(d.tmp) as capture:
        game = d.start_game(env=capture.env(), workdir=folder)
        game.wait_window()
        wait_title(game)
        wait_log(game, "audio open: pulseaudio")
        start_visit(game)

        def tone_heard():
            share, level = tone_share(capture.read()[-SAMPLE_RATE * FRAME_BYTES:], TONE_HZ)
            return share > 0.9 and level > 5000
        wait_until(tone_heard, 10, "the 1 kHz music in the sound server's output", interval=0.25)
        if game.close_by_alt_f4() != 0:
            fail("the game did not end with 0")

    log = game.log()
    for name in refused:
        lines = [line for line in log.splitlines() if "asset not loaded: sound/%s (" % name in line]
        if len(lines) != 1 or "unknown reason" in lines[0] or lines[0].endswith("()"):
            fail("the log should name %s once with why, it says: %s" % (name, lines))
    if "bgm.mp3" in log:
        fail("the long music was named in the log: " + log)
    if not any(line.split(":", 1)[-1].startswith("sound latency: worst ") for line in log.splitlines()):
        fail("no sound latency line at shut-down: " + log)


def start_scaled(args, d, capture):
    """The game on a desktop whose Xft.dpi is 192: a 1280 x 960 window showing the title at exactly twice
    the headless title's pixels. Returns the game."""
    expected = enlarge(headless_title(args, d), 2, 2 * WIDTH, 2 * HEIGHT)
    d.set_xft_dpi(192)
    game = d.start_game(env=capture.env())
    game.wait_window()
    geometry = wait_until(lambda: game.geometry()[2:] == (2 * WIDTH, 2 * HEIGHT) and game.geometry(), 5,
                          "a 1280 x 960 window")
    try:
        wait_until(lambda: shot_or_none(game, 2 * WIDTH, 2 * HEIGHT) == expected, 10,
                   "the title at exactly twice its size")
    except AssertionError:
        fail("the 1280 x 960 window differs from the doubled title in %d pixels (window at %s)"
             % (differing_pixels(game.shot_sized(2 * WIDTH, 2 * HEIGHT), expected), geometry))
    return game


def shot_or_none(game, width, height):
    try:
        return game.shot_sized(width, height)
    except ShotFailed:
        return None


def high_dpi(args, d):
    """Xft.dpi 192: the window is 1280 x 960 with every canvas pixel a 2 x 2 square, and clicks land where
    they are shown: a click in the middle starts a visit, a click on a plate takes it."""
    capture = Capture(d.tmp)
    music = decoded(args, "bgm")
    game = start_scaled(args, d, capture)
    game.click(2 * 320, 2 * 240)
    canvas = lambda: shrink(game.shot_sized(2 * WIDTH, 2 * HEIGHT), 2, 2 * WIDTH)  # noqa: E731
    wait_until(lambda: in_visit(canvas()), 5, "a visit after a click in the middle of the doubled window")
    take_a_plate(game, capture, music, decoded(args, "se1"), os.path.join(args.game_dir, "img", "salmon.png"),
                 shot=canvas, at=lambda x, y: (2 * x + 1, 2 * y + 1))


def fullscreen(args, d):
    """Alt+Enter: fullscreen over the 1920 x 1080 screen, the canvas doubled in the middle with black bars,
    and a click on a plate takes it; F11: back to the window exactly as it was, still doubled."""
    capture = Capture(d.tmp)
    music = decoded(args, "bgm")
    game = start_scaled(args, d, capture)
    before = game.geometry()
    game.click(2 * 320, 2 * 240)
    d.run(["xdotool", "windowactivate", "--sync", game.window])
    d.run(["xdotool", "key", "alt+Return"])
    wait_until(lambda: game.geometry() == (0, 0, 1920, 1080), 5, "the window to cover the screen")
    view = (2, (1920 - 2 * WIDTH) // 2, (1080 - 2 * HEIGHT) // 2)

    def doubled(full):
        pixels = shrink(full, view[0], 1920, view[1], view[2])
        return pixels if enlarge(pixels, view[0], 1920, 1080, view[1], view[2]) == full else None

    def canvas():
        full = game.shot_sized(1920, 1080)
        pixels = doubled(full)
        if pixels is None:
            fail("the fullscreen view is not the canvas doubled with black around it")
        return pixels
    # The window manager and the game take a moment to settle into the new size.
    def settled():
        full = shot_or_none(game, 1920, 1080)
        return full is not None and doubled(full) is not None
    wait_until(settled, 5, "the canvas doubled in the middle of the screen with black around it")
    wait_until(lambda: in_visit(canvas()), 5, "the visit in fullscreen")
    take_a_plate(game, capture, music, decoded(args, "se1"), os.path.join(args.game_dir, "img", "salmon.png"),
                 shot=canvas, at=lambda x, y: (view[1] + 2 * x + 1, view[2] + 2 * y + 1))

    d.run(["xdotool", "key", "F11"])
    wait_until(lambda: game.geometry() == before, 5, "the window back at %s (it is at %s)" % (before, game.geometry()))
    full = wait_until(lambda: shot_or_none(game, 2 * WIDTH, 2 * HEIGHT), 5, "a shot of the window again")
    if enlarge(shrink(full, 2, 2 * WIDTH), 2, 2 * WIDTH, 2 * HEIGHT) != full:
        fail("back in the window the canvas is not doubled exactly")


FIT_SCREEN = (1366, 768)
FIT_BOX = (171, 0, 171 + 1024, 768)  # The canvas at the height of the screen, 1.6 times, centred.


def fullscreen_fit(args, d):
    """On a 1366 x 768 screen, where a whole scale would leave the game at 640 x 480: Alt+Enter shows the
    picture over the whole height, 1024 x 768 at x = 171, exactly the shared presentation of the headless
    title (sharp, smoothly reduced, black bars); a click on a plate takes it; F11 gives the 1:1 window back
    with the headless title's exact pixels."""
    capture = Capture(d.tmp)
    music = decoded(args, "bgm")
    title = headless_title(args, d)
    expected = headless_title(args, d, FIT_SCREEN)
    game = d.start_game(env=capture.env())
    game.wait_window()
    game.wait_pixels(title, 15, "the 1:1 title in the window")
    before = game.geometry()
    d.run(["xdotool", "windowactivate", "--sync", game.window])
    d.run(["xdotool", "key", "alt+Return"])
    wait_until(lambda: game.geometry() == (0, 0) + FIT_SCREEN, 5, "the window to cover the screen")
    try:
        wait_until(lambda: shot_or_none(game, *FIT_SCREEN) == expected, 10, "the presented title")
    except AssertionError:
        full = game.shot_sized(*FIT_SCREEN)
        fail("fullscreen differs from the presented title in %d pixels; its picture lies at %s, not %s"
             % (differing_pixels(full, expected), picture_box(full, *FIT_SCREEN), FIT_BOX))
    if os.environ.get("NETAPORON_SHOT_DIR"):
        d.save_screen(os.path.join(os.environ["NETAPORON_SHOT_DIR"], "linux-fullscreen-1366x768.png"))
    centre = canvas_to_screen(FIT_BOX, 320, 240)
    game.click(*centre)
    canvas = lambda: sample_canvas(game.shot_sized(*FIT_SCREEN), FIT_SCREEN[0], FIT_BOX)  # noqa: E731
    wait_until(lambda: in_visit_reduced(canvas()), 5, "the visit after a click in the middle of the picture")
    take_a_plate(game, capture, music, decoded(args, "se1"), os.path.join(args.game_dir, "img", "salmon.png"),
                 shot=canvas, at=lambda x, y: canvas_to_screen(FIT_BOX, x, y), tolerance=48)
    d.run(["xdotool", "key", "F11"])
    wait_until(lambda: game.geometry() == before, 5, "the window back at %s (it is at %s)" % (before, game.geometry()))
    game.wait_frame(lambda pixels: in_visit(pixels), 5, "the visit at 1:1 in the window again")


def take_heard(captured, music, take_probe):
    """Whether the take sound starts somewhere in the capture on top of the music: the capture minus the
    music (known exactly from where it started) begins, sample for sample, like the take sound. Where the
    output ran dry for a moment (silence put in, or samples lost: a busy machine under Wine), the music is
    found again in what follows and followed on from there."""
    start = music_start(captured, music)
    if start is None:
        return False
    played = array.array("h", captured[start:])
    looped = array.array("h", music)
    i, k = 0, 0  # Where the capture and the music are compared next (samples).
    while True:
        differs = first_difference(played, i, looped, k)
        if differs is None:
            return False
        differs -= differs % 2  # Whole stereo frames.
        k, i = k + differs - i, differs
        if take_starts(played, i, looped, k, take_probe):
            return True
        while i + 1 < len(played) and played[i] == 0 and played[i + 1] == 0:
            i += 2  # Silence the output put in.
        # Where the music goes on; past anything else on top of it (a take cut by a dropout: a later
        # take may still be heard whole).
        while True:
            anchor = captured[start + 2 * i:start + 2 * i + 4096]
            if len(anchor) < 4096:
                return False
            at = music.find(anchor)
            while at >= 0 and at % FRAME_BYTES:
                at = music.find(anchor, at + 1)
            if at >= 0:
                break
            i += 1024
        k = at // 2


def first_difference(played, i, looped, k):
    """The first index from i where the capture and the music looped from sample k differ; None if none."""
    n = len(looped)
    while i < len(played):
        at = k % n
        run = min(4096, len(played) - i, n - at)
        if played[i:i + run] != looped[at:at + run]:
            return next(i + x for x in range(run) if played[i + x] != looped[at + x])
        i, k = i + run, k + run
    return None


def take_starts(played, i, looped, k, take_probe):
    """Whether the capture from i, minus the music from k, is the take sound's beginning."""
    count = len(take_probe)
    if len(played) - i < count:
        return False
    n = len(looped)
    same = sum(1 for x in range(count) if abs(played[i + x] - looped[(k + x) % n] - take_probe[x]) <= 1)
    return same >= 0.95 * count


CASES = {f.__name__: f for f in (title_pixels, assets_from_anywhere, log_folder, clicks, inactive, resting,
                                 close_and_second_copy, no_display_or_audio, sound_capture, quiet_terminal, window_icon, high_dpi, fullscreen,
                                 fullscreen_fit, long_music_and_refused_sounds, sound_server_lost)}
# Cases that need a screen larger than the default one.
SCREENS = {"high_dpi": (1920, 1080), "fullscreen": (1920, 1080), "fullscreen_fit": FIT_SCREEN}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--game-dir", required=True)
    parser.add_argument("--headless-shot")
    parser.add_argument("--decoder")
    parser.add_argument("--icon")
    parser.add_argument("--shots", help="folder for the screenshots worth looking at")
    args = parser.parse_args()
    width, height = SCREENS.get(args.case, (1024, 768))
    with Desktop(args.game_dir, width=width, height=height) as d:
        try:
            CASES[args.case](args, d)
        except AssertionError as error:
            print("FAIL %s: %s" % (args.case, error))
            return 1
    print("ok %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
